#include "command_bridge.h"

#include <algorithm>
#include <future>
#include <thread>

#include "backups.h"
#include "data_init.h"
#include "entry_changes.h"
#include "entry_store.h"
#include "export.h"
#include "saved_password.h"
#include "system_hosts.h"

namespace zun {
namespace {

constexpr std::size_t kMinimumWorkers = 4;

std::string describe(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::string:
      return "string " + value.dump();
    case OrderedJson::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case OrderedJson::value_t::number_integer:
    case OrderedJson::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case OrderedJson::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case OrderedJson::value_t::array:
      return "sequence";
    case OrderedJson::value_t::object:
      return "map";
    default:
      return "null";
  }
}

Result<CallArgs> decode_args(const CommandSpec& command, const OrderedJson& args) {
  CallArgs decoded;
  for (const auto& spec : command.args) {
    auto failure = [&](const std::string& why) {
      return fail("invalid args `" + spec.key + "` for command `" + command.name + "`: " + why);
    };
    const auto it = args.is_object() ? args.find(spec.key) : args.end();
    if (!args.is_object() || it == args.end()) {
      return failure("command " + command.name + " missing required key " + spec.key);
    }
    // Deeper values could exhaust the stack of whatever walks them next.
    if (json_depth(*it) > kMaxJsonDepth) return failure(kNestingTooDeepText);
    if (spec.type == ArgType::String && !it->is_string()) {
      return failure("invalid type: " + describe(*it) + ", expected a string");
    }
    if (spec.type == ArgType::Config) {
      auto config = decode_config_value(*it);
      if (!config) return failure(config.error());
      decoded.config = std::move(*config);
    }
    decoded.values[spec.key] = *it;
  }
  return decoded;
}

Outcome done(Result<void> outcome) {
  if (!outcome) return fail(outcome.error());
  return OrderedJson(nullptr);
}

Outcome text(Result<std::string> outcome) {
  if (!outcome) return fail(outcome.error());
  return OrderedJson(std::move(*outcome));
}

// Saves of the same entry may stand in for one another: the store ends the same whichever of a
// run of them ran last.
std::string merge_key_of(const CommandSpec& command, const OrderedJson& args) {
  if (command.name != "write_data_json" || !args.is_object()) return {};
  // A call that its own checks would refuse answers for itself.
  if (json_depth(args) > kMaxJsonDepth) return {};
  const auto data = args.find("data");
  if (data == args.end() || !data->is_object()) return {};
  const auto id = data->find("id");
  if (id == data->end() || !id->is_string()) return {};
  return "write_data_json\n" + id->get<std::string>();
}

}  // namespace

std::vector<CommandSpec> default_commands() {
  using A = ArgType;
  using R = RunsOn;
  return {
      {"read_file",
       {},
       R::WorkerPool,
       true,
       [](const Context& c, const CallArgs&) { return text(read_file(c)); }},
      {"init_data",
       {},
       R::CallingThread,
       true,
       [](const Context& c, const CallArgs&) { return done(init_data(c)); }},
      {"get_data_json",
       {},
       R::WorkerPool,
       true,
       [](const Context& c, const CallArgs&) { return text(get_data_json(c)); }},
      {"write_data_json",
       {{"data", A::Any}},
       R::WriterQueue,
       true,
       [](const Context& c, const CallArgs& a) {
         return done(write_data_json(c, Json(a.value("data"))));
       }},
      {"delete_data_json_cmd",
       {{"id", A::String}},
       R::WriterQueue,
       true,
       [](const Context& c, const CallArgs& a) {
         return done(delete_data_json_cmd(c, a.text("id")));
       }},
      {"write_system_hosts_file_with_password_cmd",
       {{"password", A::String}},
       R::WriterQueue,
       true,
       [](const Context& c, const CallArgs& a) {
         // Stored only after the write went through, still holding the writer queue and the
         // store's folder lock.
         return done(write_hosts_and_save_password(c, a.text("password")));
       }},
      {"get_config",
       {},
       R::WorkerPool,
       false,
       [](const Context& c, const CallArgs&) { return get_config(c); }},
      {"update_config",
       {{"config", A::Config}},
       R::WorkerPool,
       false,
       [](const Context& c, const CallArgs& a) { return done(update_config(c, *a.config)); }},
      {"reset_config",
       {},
       R::WorkerPool,
       false,
       [](const Context& c, const CallArgs&) { return done(reset_config(c)); }},
      {"export_config_data",
       {{"filePath", A::String}, {"exportType", A::String}},
       R::WorkerPool,
       true,
       [](const Context& c, const CallArgs& a) {
         return done(export_config_data(c, a.text("filePath"), a.text("exportType")));
       }},
      {"list_backups",
       {},
       R::WorkerPool,
       true,
       [](const Context& c, const CallArgs&) { return list_backups(c); }},
      {"read_backup",
       {{"name", A::String}},
       R::WorkerPool,
       true,
       [](const Context& c, const CallArgs& a) { return text(read_backup(c, a.text("name"))); }},
  };
}

CommandBridge::CommandBridge(Context context, std::vector<CommandSpec> commands)
    : context_(std::move(context)),
      commands_(std::move(commands)),
      pool_(std::max<std::size_t>(kMinimumWorkers, std::thread::hardware_concurrency())) {}

std::vector<std::string> CommandBridge::command_names() const {
  std::vector<std::string> names;
  for (const auto& command : commands_) names.push_back(command.name);
  return names;
}

Outcome CommandBridge::run(const CommandSpec& command, const OrderedJson& args) const {
  try {
    const auto decoded = decode_args(command, args);
    if (!decoded) return fail(decoded.error());
    return command.body(context_, *decoded);
  } catch (const std::exception& e) {
    const std::string description = std::string("task failed: ") + e.what();
    return fail(command.task_failure_prefix ? "任务执行失败: " + description : description);
  } catch (...) {
    const std::string description = "task failed: unknown error";
    return fail(command.task_failure_prefix ? "任务执行失败: " + description : description);
  }
}

void CommandBridge::call(std::string_view name, OrderedJson args, Reply reply) {
  const auto command = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const CommandSpec& c) { return c.name == name; });
  if (command == commands_.end()) {
    reply(fail("未知命令: " + std::string(name)));
    return;
  }
  if (command->runs_on == RunsOn::CallingThread) {
    reply(run(*command, args));
    return;
  }
  if (command->runs_on == RunsOn::WriterQueue) {
    std::string key = merge_key_of(*command, args);
    {
      const std::lock_guard lock(writes_mutex_);
      writes_.push_back({&*command, std::move(args), std::move(reply), std::move(key)});
    }
    writer_queue_.post([this] { run_next_write(); });
    return;
  }
  pool_.post([this, command, args = std::move(args), reply = std::move(reply)] {
    reply(run(*command, args));
  });
}

// One job is posted per write; a job whose write was merged into an earlier run finds nothing.
void CommandBridge::run_next_write() {
  std::vector<PendingWrite> batch;
  {
    const std::lock_guard lock(writes_mutex_);
    if (writes_.empty()) return;
    batch.push_back(std::move(writes_.front()));
    writes_.pop_front();
    const std::string key = batch.front().merge_key;
    while (!key.empty() && !writes_.empty() && writes_.front().merge_key == key) {
      batch.push_back(std::move(writes_.front()));
      writes_.pop_front();
    }
  }
  const PendingWrite& newest = batch.back();
  const Outcome outcome = run(*newest.command, newest.args);
  for (PendingWrite& write : batch) write.reply(outcome);
}

Outcome CommandBridge::call_and_wait(std::string_view name, OrderedJson args) {
  std::promise<Outcome> answer;
  auto future = answer.get_future();
  call(name, std::move(args), [&answer](Outcome outcome) { answer.set_value(std::move(outcome)); });
  return future.get();
}

}  // namespace zun
