/* A library that poses as an ONNX Runtime too old for the binding: it has the
   entry point, but offers no API version the binding asks for. */
#include <stddef.h>
#include <stdint.h>

struct FakeApiBase {
  const void* (*get_api)(uint32_t version);
  const char* (*get_version_string)(void);
};

static const void* no_api(uint32_t version) {
  (void)version;
  return NULL;
}

static const char* old_version(void) { return "0.9.0"; }

static const struct FakeApiBase kBase = {no_api, old_version};

__attribute__((visibility("default"))) const struct FakeApiBase* OrtGetApiBase(void) { return &kBase; }
