#include "manager/dialogs/OnlineServiceFields.h"

#include <cstring>

#include "core/info/OnlineSettings.h"
#include "manager/shell/Msg.h"

namespace {

using S = COnlineSettings;

constexpr COnlineServiceField kFields[] = {
    {S::kTheMovieDBKey, 45901, true},         {S::kTheMovieDBAddress, 45902, false},
    {S::kRottenTomatoesKey, 45903, true},     {S::kRottenTomatoesAddress, 45904, false},
    {S::kMovieLookupKey, 45905, true},        {S::kMovieLookupAddress, 45906, false},
    {S::kAmazonAccessKeyId, 45907, true},     {S::kAmazonSecretKey, 45908, true},
    {S::kAmazonAssociateTag, 45909, false},   {S::kAmazonAddress, 45910, false},
};

}  // namespace

std::span<const COnlineServiceField> OnlineServiceFields() { return kFields; }

QString OnlineServiceName(const char* name) {
  for (const COnlineServiceField& field : kFields) {
    if (std::strcmp(field.name, name) != 0) continue;
    QString label = CMsg(field.label);
    if (label.endsWith(u':')) label.chop(1);
    return label;
  }
  return QString::fromLatin1(name);
}
