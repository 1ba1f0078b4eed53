#pragma once
// The records read from JSON text: object and array forms, the order of checks, and the place of each
// mapping error.

#include "common/result.h"
#include "getjsonlist/byte_source.h"
#include "getjsonlist/json_error.h"
#include "getjsonlist/json_text_reader.h"
#include "getjsonlist/records.h"

namespace quorvane {

MaybeError read_record_list(JsonTextReader& reader, RecordList& list);
MaybeError read_record(JsonTextReader& reader, Record& record);

// The whole input: one RecordList and nothing but white space after it. Errors come as their texts.
Result<RecordList> read_record_list_text(ByteSource& source);

}  // namespace quorvane
