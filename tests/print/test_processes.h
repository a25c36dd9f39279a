// Programs the print tests start: the helpers that run for the whole test
// (the CUPS scheduler) come from the shared test support; tools run to their
// end (the CUPS client tools, the PDF tools).
#pragma once

#include <string>
#include <vector>

#include "tests/support/helper_process.h"

namespace korvin::printtest {

using test::FindProgram;
using test::HelperProcess;

struct ToolResult {
    int exitCode = -1;   // -1: not installed, did not start or did not end in time
    std::string output;  // standard output and error
};

// Runs a tool to its end (at most timeoutMs), with extra environment
// entries ("NAME=value") added to the test's own.
ToolResult RunTool(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}, int timeoutMs = 30000);

}  // namespace korvin::printtest
