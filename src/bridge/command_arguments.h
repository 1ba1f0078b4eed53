#pragma once
// The commands' arguments, taken from the request's arguments object before a command runs.

#include <string>
#include <string_view>

#include "bridge/command_request.h"
#include "common/result.h"
#include "getjsonlist/records.h"

namespace quorvane {

// The text argument `key`, unchanged, or the argument error the page receives:
// "invalid args `<key>` for command `<command>`: <detail>".
Result<std::string> extract_string_argument(const CommandRequest& request, std::string_view command,
                                            std::string_view key);

// The same for a CmdParams argument, with the decoder's texts as detail.
Result<CmdParams> extract_cmd_params(const CommandRequest& request, std::string_view command,
                                     std::string_view key);

}  // namespace quorvane
