/*
 * Collects one row of cells per figure and works out ratios and verdicts from them only when
 * output is asked for, so cells may be filled or corrected until then. Rows enter through Add,
 * which fits them to the server list given at construction, and are filled through the reference
 * it returns or by index. Column 0 is ours in each calculation, so the table needs at least one
 * server. The text, CSV and SVG outputs take their cell texts and ratios from the same helpers and
 * therefore agree. Rows refer to each other by index, so their order must stay as added.
 */
#pragma once
// The side-by-side table: servers as columns, figures as rows, our ratio to
// the best peer on each row and the row's goal; printed as text and written
// as CSV and as a simple SVG bar chart (each row's bars scaled to its largest).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// A cell has three states: failed, not measured, or a value. A failure wins over `measured`, so a
// cell with both set prints the failure text and counts as missing in the ratios.
struct SCell {
  bool measured = false;
  double value = 0;
  std::string failure;  // set when the server could not give the figure
  std::string Text(int decimals) const {
    if (!failure.empty()) return "fails: " + failure;
    if (!measured) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }
};

struct SRow {
  std::string figure, unit;
  bool higherBetter = false;
  // Compared after the direction is taken into account: 1.5 asks for 1.5 times the throughput on a
  // higher-is-better row, or two thirds of the time on a lower-is-better one.
  double goalRatio = 1;    // our advantage over the best peer the goal asks for
  // The bound is strict and ignores `higherBetter`: a figure equal to it does not meet the goal.
  double goalAbsolute = 0;  // an upper bound on our figure, 0 for none
  std::string goal;
  int decimals = 1;
  std::vector<SCell> cells;  // one per server, ours first
  // Setting this changes the verdict and adds a factor to the cell texts; the "ours vs best peer"
  // column still uses the best peer.
  int baseline = -1;         // the column the goal compares with, -1 for the best peer
  // An index into the table's rows, so the row referred to must have been added by the time the
  // verdict is asked for.
  int nearRow = -1;          // a row ours must also stay near: at most `nearAbove` above ours there
  double nearAbove = 0;
};

class CBenchTable {
public:
  explicit CBenchTable(std::vector<std::string> servers) : m_servers(std::move(servers)) {}
  SRow& Add(SRow row) {
    // Missing cells are filled with unmeasured ones, which print "-", so later loops can index a
    // cell for each server.
    row.cells.resize(m_servers.size());
    m_rows.push_back(std::move(row));
    // The reference lasts only until the next Add, which may move the rows to new storage; use Row
    // for access after that.
    return m_rows.back();
  }
  SRow& Row(size_t i) { return m_rows[i]; }

  // How many times better we are than the best peer that has the figure
  // (above 1: ahead); 0 when either side is missing.
  static double Ratio(const SRow& row) {
    const SCell& ours = row.cells[0];
    if (!ours.measured || !ours.failure.empty() || ours.value <= 0) return 0;
    double best = 0;
    for (size_t i = 1; i < row.cells.size(); ++i) {
      const SCell& c = row.cells[i];
      // Zero and negative values count as missing too, since they would break the division or win
      // every lower-is-better row.
      if (!c.measured || !c.failure.empty() || c.value <= 0) continue;
      // `best == 0` means no peer has been taken yet, which works because accepted values are
      // above 0.
      if (best == 0 || (row.higherBetter ? c.value > best : c.value < best)) best = c.value;
    }
    if (best == 0) return 0;
    // The division is turned round by direction so that above 1 means ahead. Lower is better, ours
    // 2 and peers 5 and 3: best is 3, the ratio 3 / 2 = 1.5. Higher is better, ours 90 and best
    // 60: also 1.5.
    return row.higherBetter ? ours.value / best : best / ours.value;
  }
  // How many times better the figure in `column` is than the baseline's, 0 when either is missing.
  static double BaselineRatio(const SRow& row, size_t column) {
    if (row.baseline < 0) return 0;
    const SCell& base = row.cells[static_cast<size_t>(row.baseline)];
    const SCell& c = row.cells[column];
    if (!base.measured || !base.failure.empty() || base.value <= 0 || !c.measured || !c.failure.empty() || c.value <= 0)
      return 0;
    return row.higherBetter ? c.value / base.value : base.value / c.value;
  }
  static std::string CellText(const SRow& row, size_t column) {
    std::string text = row.cells[column].Text(row.decimals);
    const double ratio = BaselineRatio(row, column);
    // The baseline's own cell gets no suffix, as it would be 1.00x. With a baseline of 50, higher
    // is better, a cell of 40.0 reads "40.0 (0.80x)".
    if (ratio > 0 && static_cast<int>(column) != row.baseline) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, " (%.2fx)", ratio);
      text += suffix;
    }
    return text;
  }
  // Checks in order: our figure must exist, then the nearness to another row, then the ratio and
  // the absolute bound together. Not static, because the nearness check looks up another row of
  // the table.
  std::string Met(const SRow& row) const {
    const double ratio = row.baseline >= 0 ? BaselineRatio(row, 0) : Ratio(row);
    const SCell& ours = row.cells[0];
    if (!ours.measured || !ours.failure.empty()) return "no";
    if (row.nearRow >= 0) {
      // Compares our own figures in the two rows: with 10 there and `nearAbove` 2, up to 12 passes
      // here. A missing figure in that row fails this one.
      const SCell& near = m_rows[static_cast<size_t>(row.nearRow)].cells[0];
      if (!near.measured || !near.failure.empty() || ours.value > near.value + row.nearAbove + 1e-9) return "no";
    }
    const bool absolute = row.goalAbsolute <= 0 || ours.value < row.goalAbsolute;
    // With no ratio to judge, for example when no peer has the figure, the absolute bound alone
    // decides, and a row without a bound is met.
    if (ratio == 0) return absolute ? "yes" : "no";
    // The small tolerance keeps a ratio that equals the goal from failing through floating-point
    // rounding.
    return ratio + 1e-9 >= row.goalRatio && absolute ? "yes" : "no";
  }
  static std::string RatioText(const SRow& row) {
    const double ratio = Ratio(row);
    if (ratio == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
  }

  void Print() const {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> head = {"figure"};
    head.insert(head.end(), m_servers.begin(), m_servers.end());
    head.insert(head.end(), {"ours vs best peer", "goal", "met"});
    lines.push_back(head);
    for (const SRow& row : m_rows) {
      std::vector<std::string> line = {row.figure + " (" + row.unit + ")"};
      for (size_t c = 0; c < row.cells.size(); ++c) line.push_back(CellText(row, c));
      line.insert(line.end(), {RatioText(row), row.goal, Met(row)});
      lines.push_back(line);
    }
    // Widths need all lines built first, heading included, which is why the cells are turned into
    // text before anything is printed.
    std::vector<size_t> widths(head.size(), 0);
    for (const auto& line : lines)
      for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
    for (size_t l = 0; l < lines.size(); ++l) {
      std::string out;
      for (size_t i = 0; i < lines[l].size(); ++i) {
        const std::string& text = lines[l][i];
        const std::string pad(widths[i] - text.size(), ' ');
        // The first column and the last two (goal and met) are left-aligned, the figures and the
        // ratio between them right-aligned.
        out += (i == 0 || i + 2 >= lines[l].size() ? text + pad : pad + text) + (i + 1 < lines[l].size() ? "  " : "");
      }
      std::printf("%s\n", out.c_str());
      if (l == 0) {
        size_t total = 0;
        for (size_t w : widths) total += w + 2;
        // Each width was counted with a two-space gap, but the last column has none after it,
        // hence the 2 taken off.
        std::printf("%s\n", std::string(total - 2, '-').c_str());
      }
    }
  }

  bool WriteCsv(const std::string& path) const {
    std::ofstream out(path);
    out << "figure,unit";
    for (const std::string& s : m_servers) out << "," << s;
    out << ",ours_vs_best_peer,goal,met\n";
    for (const SRow& row : m_rows) {
      out << Quote(row.figure) << "," << Quote(row.unit);
      for (size_t c = 0; c < row.cells.size(); ++c) out << "," << Quote(CellText(row, c));
      out << "," << RatioText(row) << "," << Quote(row.goal) << "," << Met(row) << "\n";
    }
    return static_cast<bool>(out);
  }

  bool WriteSvg(const std::string& path) const {
    static const char* kColours[] = {"#d9480f", "#1c7ed6", "#37b24d", "#7048e8", "#868e96", "#495057"};
    constexpr int kLabel = 300, kBarWidth = 420, kBar = 12, kWidth = kLabel + kBarWidth + 150;
    // One 12-pixel bar per server plus 18 of spacing: five servers give rows of 78 pixels, which
    // also leaves room for the three label lines beside the bars.
    const int rowHeight = static_cast<int>(m_servers.size()) * kBar + 18;
    const int height = 40 + static_cast<int>(m_rows.size()) * rowHeight + 10;
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
        << "\" font-family=\"sans-serif\" font-size=\"11\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (size_t s = 0; s < m_servers.size(); ++s)
      out << "<rect x=\"" << 10 + s * 110 << "\" y=\"10\" width=\"12\" height=\"12\" fill=\"" << kColours[s % 6]
          << "\"/><text x=\"" << 26 + s * 110 << "\" y=\"20\">" << Escape(m_servers[s]) << "</text>\n";
    int y = 40;
    for (const SRow& row : m_rows) {
      // The scale is per row, since units differ between rows; failed and unmeasured cells don't
      // take part.
      double largest = 0;
      for (const SCell& c : row.cells)
        if (c.measured && c.failure.empty()) largest = std::max(largest, c.value);
      out << "<text x=\"10\" y=\"" << y + 12 << "\" font-weight=\"bold\">" << Escape(row.figure) << "</text>\n"
          << "<text x=\"10\" y=\"" << y + 26 << "\">" << Escape(row.unit + (row.higherBetter ? ", higher is better" : ", lower is better"))
          << "</text>\n<text x=\"10\" y=\"" << y + 40 << "\">" << Escape("ours vs best peer " + RatioText(row) + ", goal " + row.goal)
          << "</text>\n";
      for (size_t s = 0; s < row.cells.size(); ++s) {
        const SCell& c = row.cells[s];
        const int by = y + static_cast<int>(s) * kBar;
        // A measured value gets at least one pixel so that it stays visible next to a much larger
        // one. With a largest of 200, a value of 50 is 105 pixels wide; a missing one has width 0
        // and only its text.
        const int w = c.measured && c.failure.empty() && largest > 0
                          ? std::max(1, static_cast<int>(std::lround(kBarWidth * c.value / largest)))
                          : 0;
        out << "<rect x=\"" << kLabel << "\" y=\"" << by << "\" width=\"" << w << "\" height=\"" << kBar - 2
            << "\" fill=\"" << kColours[s % 6] << "\"/><text x=\"" << kLabel + w + 4 << "\" y=\"" << by + 9 << "\">"
            << Escape(CellText(row, s)) << "</text>\n";
      }
      y += rowHeight;
    }
    out << "</svg>\n";
    return static_cast<bool>(out);
  }

private:
  // Quotes a field only when it holds a comma or a quote, doubling inner quotes: a "b" becomes "a
  // ""b""".
  static std::string Quote(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }
  // Works character by character, so the '&' of an inserted entity is not escaped again. Meant for
  // element text; quotes are left as they are.
  static std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    return out;
  }

  std::vector<std::string> m_servers;
  std::vector<SRow> m_rows;
};

}  // namespace bench
