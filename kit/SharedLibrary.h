#pragma once
// A shared library opened at run time by its soname, so that a program links
// it only when it first needs it. Opened RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE:
// the code stays mapped after the object goes, so a function taken from it
// stays callable to the end of the process.
#include <string>

class CSharedLibrary {
public:
  CSharedLibrary() = default;
  ~CSharedLibrary();
  CSharedLibrary(const CSharedLibrary&) = delete;
  CSharedLibrary& operator=(const CSharedLibrary&) = delete;

  // Opens `soname` from the system's search path; false with Error() set.
  bool Open(const std::string& soname);
  // The address of `name`; nullptr with Error() set when the library lacks it.
  void* Symbol(const char* name);
  // Sets `function` to the symbol `name`; false when it is missing.
  template <typename Fn>
  bool Bind(Fn& function, const char* name) {
    function = reinterpret_cast<Fn>(Symbol(name));
    return function != nullptr;
  }
  // Records why a library cannot be used (a failed start-up call); returns false.
  bool Fail(std::string error);
  const std::string& Name() const { return m_name; }
  // dlerror's text of the last failure.
  const std::string& Error() const { return m_error; }
  // Logs at 600 that the library cannot be used, with Error().
  void LogUnusable() const;

private:
  void* m_handle = nullptr;
  std::string m_name;
  std::string m_error;
};

// A library's table of functions, opened and bound when the object is made
// (keep it in a function-local static: once per process, on first use, from
// any thread). `bind` fills the table; Get() is nullptr when the library or a
// function is missing, which is logged once at 600 with the library's name.
template <typename Table>
class CLibraryTable {
public:
  using BindFn = bool (*)(CSharedLibrary& library, Table& table);
  CLibraryTable(const char* soname, BindFn bind)
      : m_ok(m_library.Open(soname) && bind(m_library, m_table)) {
    if (!m_ok) m_library.LogUnusable();
  }
  const Table* Get() const { return m_ok ? &m_table : nullptr; }

private:
  CSharedLibrary m_library;
  Table m_table{};
  bool m_ok;
};
