#pragma once

#include "data_dir.h"
#include "result.h"

namespace zun {

// Lays out the data directory (data, config, log, tmp with their files), leaving everything that
// exists untouched, logs the walk and fills an empty or missing config.json with the defaults.
// Safe to call any number of times.
Result<void> init_data(const Context& context);

}  // namespace zun
