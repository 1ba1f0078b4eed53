#pragma once

#include "common/result.h"
#include "getjsonlist/records.h"

namespace quorvane {

// Opens, streams and closes the list file; a relative path is taken against the working directory.
Result<RecordList> get_records(const CmdParams& params);

}  // namespace quorvane
