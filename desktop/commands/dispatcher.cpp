/*
 * Finds the command an invocation names in one of two tables, runs its body and sends the outcome
 * through the invocation's reply. Bodies in the first table run as background tasks, those in the
 * second on the calling thread before the handler returns. A body reads its arguments, calls the
 * function that does the work and gives back an Answer, which deliver turns into a resolve or a
 * reject. Exceptions derived from std::exception become failures on both ways. Commands that use
 * the shared state check for it first, because they can be called before it exists.
 */
#include "desktop/commands/dispatcher.h"

#include <array>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "desktop/commands/command_args.h"
#include "desktop/commands/document_commands.h"
#include "desktop/commands/settings_commands.h"
#include "desktop/services/mcp_registration.h"
#include "desktop/services/model_files.h"
#include "desktop/services/onboarding.h"
#include "desktop/services/update_check.h"
#include "desktop/ui/app_config.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::ordered_json;
using Answer = Result<ordered_json>;

// A body's result as the page's answer: a value, or null for a command that
// returns nothing.
template <typename T>
Answer answer(Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  // Decided at compile time, since a Result<void> holds no value that could be moved out.
  if constexpr (std::is_void_v<T>) {
    return ordered_json(nullptr);
  } else {
    return ordered_json(std::move(*result));
  }
}

// Runs `read` (which reads the arguments and calls the body) and answers.
struct Call {
  // The references are borrowed from invoke_handler, so a body must not keep them, or the Call,
  // for work that goes on after it returns.
  const CommandContext& context;
  Invocation& invocation;
  CommandArgs args;

  // Null until the program's state exists, so a body has to test it before using it.
  AppState* state() const { return context.state.get(); }
};

using Body = Answer (*)(Call&);

Answer needs_state(std::string_view name) { return fail("command {} was called before the program had started", name); }

// Leaves the calling function with the error when expr fails. Otherwise var stays in scope as the
// Result, and the value is read as *var. It expands to two statements, so it cannot be the
// unbraced body of an if.
#define NUVREL_TRY(var, expr)                                        \
  auto var = (expr);                                                 \
  if (!var) return std::unexpected(std::move(var.error()))

Answer cmd_get_status(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  return engine_status_json(get_status(*c.state()));
}

Answer cmd_open_document(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  NUVREL_TRY(path, c.args.absolute_path("path"));
  return answer(open_document(*c.state(), std::move(*path)));
}

Answer cmd_cancel_detect(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  cancel_detect(*c.state());
  return ordered_json(nullptr);
}

Answer cmd_request_preview(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  NUVREL_TRY(page, c.args.unsigned_integer("page"));
  NUVREL_TRY(width, c.args.optional_u32("width"));
  // An absent or null width goes on as nullopt.
  return answer(request_preview(*c.state(), *page, *width));
}

Answer cmd_redact_document(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  NUVREL_TRY(spans, c.args.spans("spans"));
  NUVREL_TRY(dest, c.args.absolute_path("dest"));
  return answer(redact_document(*c.state(), std::move(*spans), std::move(*dest)));
}

// Arguments are read one after the other, so the first bad one is reported and nothing has started
// by then.
Answer cmd_batch_run(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  NUVREL_TRY(paths, c.args.absolute_paths("paths"));
  NUVREL_TRY(out_dir, c.args.absolute_path("outDir"));
  NUVREL_TRY(threshold, c.args.optional_number("threshold"));
  return answer(batch_run(*c.state(), std::move(*paths), std::move(*out_dir), *threshold));
}

Answer cmd_batch_cancel(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  batch_cancel(*c.state());
  return ordered_json(nullptr);
}

// Asks for no state, so it is answered before the program has started too.
Answer cmd_get_settings(Call&) { return get_settings(); }

Answer cmd_set_settings(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  NUVREL_TRY(settings, c.args.settings("settings"));
  return answer(set_settings(*c.state(), std::move(*settings)));
}

Answer cmd_settings_opened(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  settings_opened(*c.state());
  return ordered_json(nullptr);
}

Answer cmd_model_status(Call&) {
  NUVREL_TRY(status, model_status());
  return model_status_json(*status);
}

Answer cmd_onboarded(Call&) { return ordered_json(onboarded()); }

Answer cmd_set_onboarded(Call& c) {
  NUVREL_TRY(on, c.args.boolean("on"));
  return answer(set_onboarded(*on));
}

Answer cmd_download_model(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  // Passes the state as the pointer itself, where the other commands lend it by reference.
  return answer(download_model(c.context.state, c.context.app, c.context.download));
}

Answer cmd_cancel_download(Call& c) {
  if (!c.state()) return needs_state(c.invocation.name);
  // Needs only the cancel slot of the download, not the rest of the state.
  cancel_download(c.state()->download_cancel);
  return ordered_json(nullptr);
}

Answer cmd_open_update_url(Call& c) {
  NUVREL_TRY(url, c.args.text("url"));
  return answer(open_update_url(*c.context.app, *url));
}

// Commands answered from the state's task group: they wait on the network
// or read and write another program's file, either of which can take long,
// and the window serves other commands meanwhile. The exit path stops the
// group (`stop` is then set) and waits for them.
using TaskBody = Answer (*)(const std::atomic<bool>& stop);

// The check gets the address of stop, so the flag must outlive the call. The mcp bodies below
// ignore the flag, and stopping the group has to wait until they end by themselves.
Answer task_check_updates(const std::atomic<bool>& stop) {
  NUVREL_TRY(info, update_check_task(app_config::kVersion, update_check_http_options(), &stop));
  return update_info_json(*info);
}
Answer task_mcp_info(const std::atomic<bool>&) { return mcp_info_json(mcp_info()); }
Answer task_mcp_add_claude(const std::atomic<bool>&) { return answer(mcp_add_claude()); }
Answer task_mcp_remove_claude(const std::atomic<bool>&) { return answer(mcp_remove_claude()); }

// The size must match the number of entries: a larger one would leave entries with an empty name
// and a null body. The same holds for kAtOnce.
constexpr std::array<std::pair<std::string_view, TaskBody>, 4> kAsTasks = {{
    {"check_updates", task_check_updates},
    {"mcp_info", task_mcp_info},
    {"mcp_add_claude", task_mcp_add_claude},
    {"mcp_remove_claude", task_mcp_remove_claude},
}};

// Searched after kAsTasks, so a name put in both tables would run as a task.
constexpr std::array<std::pair<std::string_view, Body>, 16> kAtOnce = {{
    {"get_status", cmd_get_status},
    {"open_document", cmd_open_document},
    {"cancel_detect", cmd_cancel_detect},
    {"request_preview", cmd_request_preview},
    {"redact_document", cmd_redact_document},
    {"batch_run", cmd_batch_run},
    {"batch_cancel", cmd_batch_cancel},
    {"get_settings", cmd_get_settings},
    {"set_settings", cmd_set_settings},
    {"settings_opened", cmd_settings_opened},
    {"model_status", cmd_model_status},
    {"onboarded", cmd_onboarded},
    {"set_onboarded", cmd_set_onboarded},
    {"download_model", cmd_download_model},
    {"cancel_download", cmd_cancel_download},
    {"open_update_url", cmd_open_update_url},
}};

// Uses up the result and answers the page once. Of an error only its text is sent.
void deliver(InvokeReply& reply, Answer result) {
  if (result) {
    reply.resolve(std::move(*result));
  } else {
    reply.reject(result.error().text());
  }
}

}  // namespace

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

// Returns true when the name is known, even if the command failed, since the failure has gone out
// through the reply.
bool invoke_handler(const CommandContext& context, Invocation& invocation) {
  for (const auto& [name, body] : kAsTasks) {
    if (name != invocation.name) continue;
    // Holds copies of the body and the reply pointer, because it may run after this function has
    // returned and the invocation is gone.
    auto run = [body, reply = invocation.reply](const std::atomic<bool>& stop) {
      Answer result;
      // Caught inside the task, since an exception would otherwise leave it with the page still
      // waiting for a reply.
      try {
        result = body(stop);
      } catch (const std::exception& e) {
        result = fail("{}", e.what());
      }
      deliver(*reply, std::move(result));
    };
    if (context.state) {
      auto started = context.state->tasks.start(run);
      // A task that could not be started is answered here, so that the page is not left waiting.
      if (!started) deliver(*invocation.reply, std::unexpected(std::move(started.error())));
    } else {
      // Without state there is no task group and nothing to set a stop flag, so the task gets one
      // of its own that stays false. It lives as long as the call to run.
      context.app->run_task([run] {
        const std::atomic<bool> never{false};
        run(never);
      });
    }
    return true;
  }
  for (const auto& [name, body] : kAtOnce) {
    if (name != invocation.name) continue;
    // Borrows the invocation, which is enough because the body finishes before this function
    // returns.
    Call call{context, invocation, CommandArgs(invocation.name, invocation.args)};
    Answer result;
    try {
      result = body(call);
    } catch (const std::exception& e) {
      // No failure of one command may reach the window or the next command.
      result = fail("{}", e.what());
    }
    deliver(*invocation.reply, std::move(result));
    return true;
  }
  // No reply has been sent on this path, so answering an unknown command is left to the caller.
  return false;
}

}  // namespace nuvrel::desktop
