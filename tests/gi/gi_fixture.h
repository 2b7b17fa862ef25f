// Helpers of the global-illumination tests: parameter lists, an error
// recorder that returns, and scratch file names.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"
#include "gi/default_interface.h"
#include "scene/scene.h"
#include "tests/support/reports.h"
#include "tests/support/temp_files.h"

namespace gitest {

using kvtest::List;
using kvtest::Record;
using kvtest::Report;
using kvtest::reports;

// A scene whose handler records instead of ending the process.
struct RecordingScene {
  KvScene scene{1024};
  RecordingScene() {
    reports.clear();
    scene.SetErrorHandler(Record);
  }
  KvDefaultInterface *Default() { return KvGetDefaultInterface(&scene); }
  KvDefaultInterface *Make(const KvArgList &list) {
    scene.NewInterface("default", list);
    return Default();
  }
};

inline std::string TempPath(const char *name) {
  return kvtest::RemovedAtExit(std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/gi_" + name);
}

}  // namespace gitest
