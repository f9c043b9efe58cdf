#pragma once
// A parsed UPnP search expression: an "and"/"or" node over its operands, or
// one test of a property against a value. Nodes own their operands; the
// parser caps the nesting, so walking a tree recursively is bounded.
#include <memory>
#include <string>
#include <vector>

enum class ESearchOp {
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
  Contains, DoesNotContain, DerivedFrom, StartsWith, Exists
};

class CSearchCriteria {
public:
  enum class EKind { And, Or, Test };

  EKind Kind = EKind::Test;
  std::vector<std::unique_ptr<CSearchCriteria>> Operands;  // And, Or: two or more
  std::string Property;  // Test: as written, e.g. "upnp:artist"
  ESearchOp Op = ESearchOp::Equal;
  std::string Value;     // Test: the unescaped quoted value
  bool Flag = false;     // Test with Exists: true or false
};
