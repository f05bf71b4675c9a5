#include "command_bridge.h"

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "after_reply.h"
#include "backups.h"
#include "block_write.h"
#include "data_init.h"
#include "entry_changes.h"
#include "entry_import.h"
#include "entry_store.h"
#include "export.h"
#include "hosts_check.h"
#include "hosts_preview.h"
#include "name_explain.h"
#include "remote_entries.h"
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
    case OrderedJson::value_t::binary:
      if (const auto text = number_text(value)) return "number `" + std::string(*text) + "`";
      return "bytes";
    case OrderedJson::value_t::array:
      return "sequence";
    case OrderedJson::value_t::object:
      return "map";
    default:
      return "null";
  }
}

// The end of the JSON value that starts at `pos` in text known to parse: past its closing quote
// or bracket, or past the last character of a number or literal.
std::size_t end_of_value(std::string_view text, std::size_t pos) {
  auto end_of_string = [&](std::size_t at) {  // `at` is the opening quote
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '\\') ++at;
    }
    return at + 1;
  };
  if (pos >= text.size()) return pos;
  if (text[pos] == '"') return end_of_string(pos);
  if (text[pos] != '{' && text[pos] != '[') {
    const std::size_t end = text.find_first_of(",]} \t\r\n", pos);
    return end == std::string_view::npos ? text.size() : end;
  }
  std::size_t depth = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      pos = end_of_string(pos);
      continue;
    }
    ++pos;
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) break;
  }
  return pos;
}

// The text of member `key` of the JSON object that `text` holds, the last one when it is given
// more than once (as the parsed value keeps the last); nullopt when there is none.
std::optional<std::string_view> member_text(std::string_view text, std::string_view key) {
  constexpr std::string_view kBlank = " \t\r\n";
  std::size_t pos = text.find_first_not_of(kBlank);
  if (pos == std::string_view::npos || text[pos] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  for (++pos;;) {
    pos = text.find_first_not_of(kBlank, pos);
    if (pos == std::string_view::npos || text[pos] != '"') return found;
    const std::size_t name_end = end_of_value(text, pos);
    const std::string_view name = text.substr(pos, name_end - pos);
    bool matches = name.substr(1, name.size() - 2) == key;
    if (!matches && name.find('\\') != std::string_view::npos) {
      const auto decoded = parse_json(name);
      matches = decoded && *decoded == key;
    }
    pos = text.find_first_not_of(kBlank, name_end);
    if (pos == std::string_view::npos || text[pos] != ':') return std::nullopt;
    pos = text.find_first_not_of(kBlank, pos + 1);
    if (pos == std::string_view::npos) return std::nullopt;
    const std::size_t value_end = end_of_value(text, pos);
    if (matches) found = text.substr(pos, value_end - pos);
    pos = text.find_first_not_of(kBlank, value_end);
    if (pos == std::string_view::npos || text[pos] != ',') return found;
    ++pos;
  }
}

// Moves the declared values out of `args`.
Result<CallArgs> decode_args(const CommandSpec& command, OrderedJson& args,
                             const ArgTexts& arg_texts) {
  CallArgs decoded;
  for (const auto& spec : command.args) {
    auto failure = [&](const std::string& why) {
      return fail("invalid args `" + spec.key + "` for command `" + command.name + "`: " + why);
    };
    const auto it = args.is_object() ? args.find(spec.key) : args.end();
    if (spec.optional && it == args.end()) continue;
    if (!args.is_object() || it == args.end()) {
      return failure("command " + command.name + " missing required key " + spec.key);
    }
    // Deeper values could exhaust the stack of whatever walks them next.
    if (json_depth(*it) > kMaxJsonDepth) return failure(kNestingTooDeepText);
    if (spec.type == ArgType::String && !it->is_string()) {
      return failure("invalid type: " + describe(*it) + ", expected a string");
    }
    if (spec.type == ArgType::Bool && !it->is_boolean()) {
      return failure("invalid type: " + describe(*it) + ", expected a boolean");
    }
    if (spec.type == ArgType::Config) {
      const auto text = arg_texts.find(spec.key);
      auto config = text != arg_texts.end() ? decode_config_text(text->second, false)
                                            : decode_config_value(*it);
      if (!config) return failure(config.error());
      decoded.config = std::move(*config);
    }
    decoded.values[spec.key] = std::move(*it);
  }
  return decoded;
}

// The same value as the store's tree holds it, its strings moved rather than copied.
Json into_json(OrderedJson&& value) {
  switch (value.type()) {
    case OrderedJson::value_t::object: {
      Json out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      for (auto& [key, member] : value.get_ref<OrderedJson::object_t&>()) {
        members.emplace(key, into_json(std::move(member)));
      }
      return out;
    }
    case OrderedJson::value_t::array: {
      Json out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      auto& from = value.get_ref<OrderedJson::array_t&>();
      elements.reserve(from.size());
      for (auto& element : from) elements.push_back(into_json(std::move(element)));
      return out;
    }
    case OrderedJson::value_t::string:
      return Json(std::move(value.get_ref<std::string&>()));
    default:
      return Json(value);
  }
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
  using F = TaskFailure;
  return {
      {"read_file",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return text(read_file(c)); }},
      {"init_data",
       {},
       R::CallingThread,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return done(init_data(c)); }},
      {"get_data_json",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return text(get_data_json(c)); }},
      {"check_data_json",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return check_data_json(c); }},
      {"write_data_json",
       {{"data", A::Any}, {"keepFetched", A::Bool, true}},
       R::WriterQueue,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) {
         const bool keep = a.has("keepFetched") && a.value("keepFetched").get<bool>();
         return done(write_data_json(c, into_json(a.take("data")), keep));
       }},
      {"delete_data_json_cmd",
       {{"id", A::String}},
       R::WriterQueue,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) {
         return done(delete_data_json_cmd(c, a.text("id")));
       }},
      {"write_system_hosts_file_with_password_cmd",
       {{"password", A::String}},
       R::WriterQueue,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) {
         // Stored only after the write went through, still holding the writer queue and the
         // store's folder lock.
         return done(write_hosts_and_save_password(c, a.text("password")));
       }},
      {"get_config",
       {},
       R::WorkerPool,
       F::Bare,
       [](const Context& c, const CallArgs&) { return get_config(c); }},
      {"update_config",
       {{"config", A::Config}},
       R::WorkerPool,
       F::Bare,
       [](const Context& c, const CallArgs& a) { return done(update_config(c, *a.config)); }},
      {"reset_config",
       {},
       R::WorkerPool,
       F::Bare,
       [](const Context& c, const CallArgs&) { return done(reset_config(c)); }},
      {"export_config_data",
       {{"filePath", A::String}, {"exportType", A::String}},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) {
         return done(export_config_data(c, a.text("filePath"), a.text("exportType")));
       }},
      {"list_backups",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return list_backups(c); }},
      {"read_backup",
       {{"name", A::String}},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) { return text(read_backup(c, a.text("name"))); }},
      {"check_entries",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return check_entries(c); }},
      {"missing_own_names",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return missing_own_names(c); }},
      {"hosts_outside_block",
       {},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return hosts_outside_block(c); }},
      // Reads files and asks the resolver (at most 2 s); changes nothing.
      {"explain_name",
       {{"name", A::String}},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) { return explain_name(c, a.text("name")); }},
      // Changes nothing, but in the writer queue: it shows the saves issued before it.
      {"preview_hosts",
       {},
       R::WriterQueue,
       F::Prefixed,
       [](const Context& c, const CallArgs&) { return preview_hosts(c); }},
      // On the worker pool, not the writer queue: a fetch may take up to its timeout, and saves
      // issued meanwhile must not wait for it. Each result is stored under the store's folder
      // lock, which the writer queue's commands take too.
      {"refresh_remote",
       {{"id", A::String, true}, {"force", A::Bool, true}},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) {
         RefreshRequest request;
         if (a.has("id")) request.id = a.text("id");
         request.force = a.has("force") && a.value("force").get<bool>();
         return refresh_remote(c, request);
       }},
      {"switch_entry",
       {{"id", A::String}, {"status", A::String}},
       R::WriterQueue,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) {
         return done(switch_entry(c, a.text("id"), a.text("status")));
       }},
      // On the worker pool, as refresh_remote: the file is read and parsed before the store's
      // folder lock is taken, which the writer queue's commands take too.
      {"import_entries",
       {{"filePath", A::String}, {"mode", A::String, true}, {"dryRun", A::Bool, true}},
       R::WorkerPool,
       F::Prefixed,
       [](const Context& c, const CallArgs& a) -> Outcome {
         const std::string mode = a.has("mode") ? a.text("mode") : "append";
         const bool dry_run = a.has("dryRun") && a.value("dryRun").get<bool>();
         return import_entries(c, a.text("filePath"), mode, dry_run);
       }},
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

ArgTexts CommandBridge::texts_of(const CommandSpec& command, std::string_view args_text) {
  ArgTexts arg_texts;
  if (args_text.empty()) return arg_texts;
  for (const auto& spec : command.args) {
    if (spec.type != ArgType::Config) continue;
    if (const auto text = member_text(args_text, spec.key)) arg_texts.emplace(spec.key, *text);
  }
  return arg_texts;
}

Outcome CommandBridge::run(const CommandSpec& command, OrderedJson& args,
                           const ArgTexts& arg_texts) const {
  try {
    auto decoded = decode_args(command, args, arg_texts);
    if (!decoded) return fail(decoded.error());
    return command.body(context_, *decoded);
  } catch (const std::exception& e) {
    const std::string description = std::string("task failed: ") + e.what();
    return fail(command.task_failure == TaskFailure::Prefixed ? "任务执行失败: " + description
                                                              : description);
  } catch (...) {
    const std::string description = "task failed: unknown error";
    return fail(command.task_failure == TaskFailure::Prefixed ? "任务执行失败: " + description
                                                              : description);
  }
}

void CommandBridge::call(std::string_view name, OrderedJson args, Reply reply,
                         std::string_view args_text) {
  const auto command = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const CommandSpec& c) { return c.name == name; });
  if (command == commands_.end()) {
    reply(fail("未知命令: " + std::string(name)));
    return;
  }
  ArgTexts arg_texts = texts_of(*command, args_text);
  if (command->runs_on == RunsOn::CallingThread) {
    reply(run(*command, args, arg_texts));
    return;
  }
  if (command->runs_on == RunsOn::WriterQueue) {
    std::string key = merge_key_of(*command, args);
    {
      const std::lock_guard lock(writes_mutex_);
      writes_.push_back(
          {&*command, std::move(args), std::move(arg_texts), std::move(reply), std::move(key)});
    }
    writer_queue_.post([this] { run_next_write(); });
    return;
  }
  pool_.post([this, command, args = std::move(args), arg_texts = std::move(arg_texts),
              reply = std::move(reply)]() mutable {
    wait_for_keeping();
    reply(run(*command, args, arg_texts));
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
  PendingWrite& newest = batch.back();
  // What the write leaves for after its answer (the history copy of the hosts text) runs once
  // the callers have it; commands issued meanwhile start after it, as they would have before.
  AfterReply after;
  const Outcome outcome = run(*newest.command, newest.args, newest.arg_texts);
  if (after.pending()) {
    const std::lock_guard lock(keeping_mutex_);
    keeping_ = true;
  }
  for (PendingWrite& write : batch) write.reply(outcome);
  after.run();
  {
    const std::lock_guard lock(keeping_mutex_);
    keeping_ = false;
  }
  kept_.notify_all();
}

void CommandBridge::wait_for_keeping() {
  std::unique_lock lock(keeping_mutex_);
  kept_.wait(lock, [this] { return !keeping_; });
}

Outcome CommandBridge::call_and_wait(std::string_view name, OrderedJson args,
                                     std::string args_text) {
  const auto command = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const CommandSpec& c) { return c.name == name; });
  // A reader or settings command that the caller waits for anyway runs on the caller's thread:
  // no worker is started or woken for it, which a short-lived process such as zunctl notices.
  if (command != commands_.end() && command->runs_on == RunsOn::WorkerPool) {
    const ArgTexts arg_texts = texts_of(*command, args_text);
    std::string().swap(args_text);
    wait_for_keeping();
    return run(*command, args, arg_texts);
  }
  std::promise<Outcome> answer;
  auto future = answer.get_future();
  call(
      name, std::move(args), [&answer](Outcome outcome) { answer.set_value(std::move(outcome)); },
      args_text);
  // The call took what it needs of the text, which can hold a whole block list.
  std::string().swap(args_text);
  return future.get();
}

}  // namespace zun
