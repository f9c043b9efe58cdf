#include "core/db/DBDeviceColumns.h"

#include "core/db/DBStatement.h"

namespace {
template <class... F>
struct COverload : F... {
  using F::operator()...;
};
template <class... F>
COverload(F...) -> COverload<F...>;
}  // namespace

void CDBDeviceColumns::Read(const CDBStatement& st, int column, const CDeviceField& field, CDBDevice& device) {
  std::visit(COverload{[&](std::string CDBDevice::*m) { device.*m = st.ColumnText(column); },
                       [&](int64_t CDBDevice::*m) { device.*m = st.ColumnInt64(column); },
                       [&](int CDBDevice::*m) { device.*m = static_cast<int>(st.ColumnInt64(column)); },
                       [&](bool CDBDevice::*m) { device.*m = st.ColumnInt64(column) != 0; },
                       [&](double CDBDevice::*m) { device.*m = st.ColumnDouble(column); }},
             field);
}

void CDBDeviceColumns::Bind(CDBStatement& st, int index, const CDeviceField& field, const CDBDevice& device) {
  std::visit(COverload{[&](std::string CDBDevice::*m) { st.BindText(index, device.*m); },
                       [&](int64_t CDBDevice::*m) { st.BindInt64(index, device.*m); },
                       [&](int CDBDevice::*m) { st.BindInt64(index, device.*m); },
                       [&](bool CDBDevice::*m) { st.BindInt64(index, device.*m ? 1 : 0); },
                       [&](double CDBDevice::*m) { st.BindDouble(index, device.*m); }},
             field);
}
