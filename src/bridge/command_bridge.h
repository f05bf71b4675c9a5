#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"
#include "settings_store.h"
#include "worker_pool.h"

namespace zun {

// A command's answer: a JSON value, or the error text shown to the user unchanged.
using Outcome = Result<OrderedJson>;
using Reply = std::function<void(Outcome)>;

enum class ArgType { Any, String, Bool, Config };

struct ArgSpec {
  std::string key;
  ArgType type;
  bool optional = false;  // may be left out; then CallArgs has no value for it
};

// The declared arguments of one call, checked against their types.
struct CallArgs {
  // The call's own: its body may take a value out (take()), as no one reads it after the body.
  mutable OrderedJson values = OrderedJson::object();
  std::optional<Config> config;

  bool has(const std::string& key) const { return values.contains(key); }
  const OrderedJson& value(const std::string& key) const { return values.at(key); }
  const std::string& text(const std::string& key) const {
    return values.at(key).get_ref<const std::string&>();
  }
  // The value itself, moved out: a block list handed on without a copy.
  OrderedJson take(const std::string& key) const { return std::move(values.at(key)); }
};

enum class RunsOn {
  CallingThread,  // blocks the caller; only for the quick layout of the data directory
  WorkerPool,     // readers and settings writes, overlapping freely
  // Changes of data.json and the system hosts file, one at a time, in call order. Saves of one
  // entry waiting back to back are merged: only the newest runs, and each caller gets its answer.
  WriterQueue,
};

// How a body that ends abnormally (throws instead of returning an error) is answered.
enum class TaskFailure {
  // "任务执行失败: " + the description: the store, hosts file, export and backup commands.
  Prefixed,
  // The description alone: the settings commands.
  Bare,
};

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  RunsOn runs_on;
  TaskFailure task_failure;
  std::function<Outcome(const Context&, const CallArgs&)> body;
};

// The texts of a call's settings arguments as they arrived, by key.
using ArgTexts = std::map<std::string, std::string, std::less<>>;

// The commands, in registration order.
std::vector<CommandSpec> default_commands();

// The command layer's single entry point: calls by name with a JSON object of arguments, answered
// once through the reply (on a worker thread, or before call() returns for the calling-thread
// command). Destroying the bridge waits for every call already made.
class CommandBridge {
 public:
  explicit CommandBridge(Context context, std::vector<CommandSpec> commands = default_commands());
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // `args_text`, when given, is the text that `args` was parsed from (zunctl's JSON_ARGS). A
  // settings record is then decoded from its own text, so that a member given twice is refused as
  // it is in config.json; a parsed value no longer shows it.
  void call(std::string_view name, OrderedJson args, Reply reply, std::string_view args_text = {});
  // Makes the call and waits for its answer. The text is released as soon as the call has taken
  // what it needs of it.
  Outcome call_and_wait(std::string_view name, OrderedJson args, std::string args_text = {});

  std::vector<std::string> command_names() const;
  const Context& context() const { return context_; }

 private:
  // Takes the values of `args` into the call's arguments.
  Outcome run(const CommandSpec& command, OrderedJson& args, const ArgTexts& arg_texts) const;
  void run_next_write();
  // Waits while the writer finishes what its last command left for after the answer.
  void wait_for_keeping();
  // The texts of the command's settings arguments in `args_text`.
  static ArgTexts texts_of(const CommandSpec& command, std::string_view args_text);

  struct PendingWrite {
    const CommandSpec* command;
    OrderedJson args;
    ArgTexts arg_texts;
    Reply reply;
    std::string merge_key;  // empty: never merged
  };

  Context context_;
  std::vector<CommandSpec> commands_;
  std::mutex writes_mutex_;
  std::deque<PendingWrite> writes_;
  std::mutex keeping_mutex_;
  std::condition_variable kept_;
  bool keeping_ = false;
  // Declared last so that they finish their jobs before anything above goes away.
  WorkerPool writer_queue_{1};
  WorkerPool pool_;
};

}  // namespace zun
