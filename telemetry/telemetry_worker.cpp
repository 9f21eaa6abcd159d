#include "telemetry/telemetry_worker.h"

namespace nuvrel::telemetry {

void telemetry_worker(TelemetryReceiver receiver, std::filesystem::path, std::string, std::string, bool, std::string,
                      std::chrono::steady_clock::time_point, WorkerTiming) {
  for (;;) {
    auto received = receiver.receive_for(kReceiveWait);
    if (std::holds_alternative<Disconnected>(received)) return;
    if (auto* message = std::get_if<TelemetryMsg>(&received); message && std::holds_alternative<Shutdown>(*message)) {
      return;
    }
  }
}

}  // namespace nuvrel::telemetry
