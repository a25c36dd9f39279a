// The one line korvin-cli says when no instrument answers: why, as far as
// this system can tell, and what to do (korvin-probe's diagnosis).
#pragma once

#include <string>

#include "tools/cli/link_session.h"

namespace korvincli {

// The explanation of a connection that did not come about, without the
// program's name.
std::string ExplainNoConnection(ConnectResult result, const std::string& failure);

}  // namespace korvincli
