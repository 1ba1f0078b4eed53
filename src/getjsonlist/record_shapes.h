#pragma once
// The records as the mapping sees them: their expected phrases and their keys in declared order (the
// order of the array forms).

#include <array>
#include <span>
#include <string_view>

namespace quorvane {

struct StructShape {
  std::string_view type_phrase;    // for a value of the wrong type
  std::string_view length_phrase;  // for an array form that ends too early
  std::span<const std::string_view> keys;
};

inline constexpr std::array<std::string_view, 1> kRecordListKeys{"list"};
inline constexpr std::array<std::string_view, 3> kRecordKeys{"name", "IP", "delay"};
inline constexpr std::array<std::string_view, 1> kCmdParamsKeys{"path"};

inline constexpr StructShape kRecordListShape{"struct RecordList", "struct RecordList with 1 element",
                                              kRecordListKeys};
inline constexpr StructShape kRecordShape{"struct Record", "struct Record with 3 elements", kRecordKeys};
inline constexpr StructShape kCmdParamsShape{"struct CmdParams", "struct CmdParams with 1 element",
                                             kCmdParamsKeys};

// An array form of CmdParams holding more than its one field.
inline constexpr std::string_view kFewerElementsPhrase = "fewer elements in array";

}  // namespace quorvane
