#pragma once

#include <chrono>
#include <string>

#include "data_dir.h"
#include "json_text.h"
#include "result.h"

namespace zun {

inline constexpr const char* kAppVersion = "1.0.0";

// The record that every export form writes: config, data, exportTime and version.
Result<Json> build_export_record(const Context& context, std::chrono::sys_seconds now);
Result<Json> build_export_record(const Context& context, std::chrono::system_clock::time_point now);

// Whole seconds since the epoch, or "unknown" before it; worked out in whole seconds, so it holds
// for any clock value. A finer reading counts the second that contains it.
std::string export_time_text(std::chrono::sys_seconds now);
std::string export_time_text(std::chrono::system_clock::time_point now);

// The readable plain-text report of an export record.
std::string export_text(const Json& record);

// A YAML document in block style that standard readers (YAML 1.1 and 1.2) read back as the same
// value: strings that could be read as anything else are quoted.
Result<std::string> to_yaml(const Json& value);

// Writes the settings and entries to `file_path` as "default" (the report), "json" or "yaml",
// timed by the context's clock.
Result<void> export_config_data(const Context& context, const std::string& file_path,
                                const std::string& export_type);

}  // namespace zun
