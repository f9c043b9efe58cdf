#include "kit/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "kit/LogManager.h"

CSharedLibrary::~CSharedLibrary() {
  if (m_handle != nullptr) dlclose(m_handle);
}

bool CSharedLibrary::Open(const std::string& soname) {
  m_name = soname;
  m_handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (m_handle == nullptr) return Fail(dlerror());
  LOG_NEPTUNE(LOG_FINE, "Loaded %s", soname.c_str());
  return true;
}

void* CSharedLibrary::Symbol(const char* name) {
  if (m_handle == nullptr) {
    Fail("not open");
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(m_handle, name);
  if (symbol == nullptr) {
    const char* error = dlerror();
    Fail(error != nullptr ? error : std::string(name) + ": no address");
  }
  return symbol;
}

bool CSharedLibrary::Fail(std::string error) {
  m_error = std::move(error);
  return false;
}

void CSharedLibrary::LogUnusable() const {
  LOG_NEPTUNE(LOG_SEVERE, "Unable to use %s: %s", m_name.c_str(), m_error.c_str());
}
