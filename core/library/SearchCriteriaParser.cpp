#include "core/library/SearchCriteriaParser.h"

#include <string>

#include "common/StringUtils.h"

namespace {

struct SOpWord {
  const char* text;
  ESearchOp op;
};
constexpr SOpWord kOperators[] = {
    {"=", ESearchOp::Equal},           {"!=", ESearchOp::NotEqual},
    {"<", ESearchOp::Less},            {"<=", ESearchOp::LessEqual},
    {">", ESearchOp::Greater},         {">=", ESearchOp::GreaterEqual},
    {"contains", ESearchOp::Contains}, {"doesNotContain", ESearchOp::DoesNotContain},
    {"derivedfrom", ESearchOp::DerivedFrom}, {"startsWith", ESearchOp::StartsWith},
    {"exists", ESearchOp::Exists},
};

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsOperatorChar(char c) { return c == '=' || c == '!' || c == '<' || c == '>'; }
bool IsWordChar(char c) { return !IsSpace(c) && c != '(' && c != ')' && c != '"' && !IsOperatorChar(c); }

enum class EToken { End, Open, Close, String, Operator, Word, Bad };

class CTokenizer {
public:
  explicit CTokenizer(std::string_view text) : m_text(text) { Next(); }

  EToken Kind() const { return m_kind; }
  const std::string& Text() const { return m_token; }
  bool IsWord(const char* word) const { return m_kind == EToken::Word && vxm::EqualsNoCase(m_token, word); }

  void Next() {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    m_token.clear();
    if (m_pos >= m_text.size()) {
      m_kind = EToken::End;
      return;
    }
    const char c = m_text[m_pos];
    if (c == '(' || c == ')') {
      m_kind = c == '(' ? EToken::Open : EToken::Close;
      ++m_pos;
    } else if (c == '"') {
      ReadString();
    } else {
      const bool op = IsOperatorChar(c);
      m_kind = op ? EToken::Operator : EToken::Word;
      while (m_pos < m_text.size() && (op ? IsOperatorChar(m_text[m_pos]) : IsWordChar(m_text[m_pos])))
        m_token += m_text[m_pos++];
    }
  }

private:
  // A quoted value: \" and \\ stand for the character; any other backslash stays.
  void ReadString() {
    ++m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '"') {
      char c = m_text[m_pos++];
      if (c == '\\' && m_pos < m_text.size() && (m_text[m_pos] == '"' || m_text[m_pos] == '\\')) c = m_text[m_pos++];
      m_token += c;
    }
    m_kind = m_pos < m_text.size() ? EToken::String : EToken::Bad;
    ++m_pos;
  }

  std::string_view m_text;
  size_t m_pos = 0;
  EToken m_kind = EToken::End;
  std::string m_token;
};

class CParser {
public:
  explicit CParser(std::string_view text) : m_tokens(text) {}

  std::unique_ptr<CSearchCriteria> Run() {
    auto tree = ParseList(0, CSearchCriteria::EKind::Or);
    return tree && m_tokens.Kind() == EToken::End ? std::move(tree) : nullptr;
  }

private:
  // An "or" list of "and" lists of primaries; a list of one is its operand.
  std::unique_ptr<CSearchCriteria> ParseList(int depth, CSearchCriteria::EKind kind) {
    const bool orList = kind == CSearchCriteria::EKind::Or;
    auto node = std::make_unique<CSearchCriteria>();
    node->Kind = kind;
    do {
      auto operand = orList ? ParseList(depth, CSearchCriteria::EKind::And) : ParsePrimary(depth);
      if (!operand) return nullptr;
      node->Operands.push_back(std::move(operand));
    } while (Accept(orList ? "or" : "and"));
    if (node->Operands.size() == 1) return std::move(node->Operands.front());
    return node;
  }

  std::unique_ptr<CSearchCriteria> ParsePrimary(int depth) {
    if (m_tokens.Kind() != EToken::Open) return ParseTest();
    if (depth + 1 > CSearchCriteriaParser::kMaxDepth) return nullptr;
    m_tokens.Next();
    auto inner = ParseList(depth + 1, CSearchCriteria::EKind::Or);
    if (!inner || m_tokens.Kind() != EToken::Close) return nullptr;
    m_tokens.Next();
    return inner;
  }

  std::unique_ptr<CSearchCriteria> ParseTest() {
    if (m_tokens.Kind() != EToken::Word || ++m_tests > CSearchCriteriaParser::kMaxTests) return nullptr;
    auto test = std::make_unique<CSearchCriteria>();
    test->Property = m_tokens.Text();
    m_tokens.Next();
    if (!ReadOperator(test->Op)) return nullptr;
    m_tokens.Next();
    if (test->Op == ESearchOp::Exists) {
      if (!m_tokens.IsWord("true") && !m_tokens.IsWord("false")) return nullptr;
      test->Flag = m_tokens.IsWord("true");
    } else {
      if (m_tokens.Kind() != EToken::String) return nullptr;
      test->Value = m_tokens.Text();
    }
    m_tokens.Next();
    return test;
  }

  bool ReadOperator(ESearchOp& op) const {
    if (m_tokens.Kind() != EToken::Operator && m_tokens.Kind() != EToken::Word) return false;
    for (const SOpWord& entry : kOperators) {
      if (vxm::EqualsNoCase(m_tokens.Text(), entry.text)) {
        op = entry.op;
        return true;
      }
    }
    return false;
  }

  bool Accept(const char* word) {
    if (!m_tokens.IsWord(word)) return false;
    m_tokens.Next();
    return true;
  }

  CTokenizer m_tokens;
  int m_tests = 0;
};

}  // namespace

std::unique_ptr<CSearchCriteria> CSearchCriteriaParser::Parse(std::string_view text, bool& all) {
  all = false;
  // XML text never holds a NUL byte, and SQLite texts end at one.
  if (text.size() > kMaxLength || text.find('\0') != std::string_view::npos) return nullptr;
  if (vxm::Trim(text) == "*") {
    all = true;
    return nullptr;
  }
  return CParser(text).Run();
}
