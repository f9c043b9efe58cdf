/*
 * Keeps one constant table of the online settings, from which the options page builds its rows and
 * other code gets a readable name. The table's order is the order on the page.
 */
#include "manager/dialogs/OnlineServiceFields.h"

#include <cstring>

#include "core/info/OnlineSettings.h"
#include "manager/shell/Msg.h"

namespace {

using S = COnlineSettings;

constexpr COnlineServiceField kFields[] = {
    {S::kTheMovieDBKey, 45701, true},         {S::kTheMovieDBAddress, 45702, false},
    {S::kRottenTomatoesKey, 45703, true},     {S::kRottenTomatoesAddress, 45704, false},
    {S::kMovieLookupKey, 45705, true},        {S::kMovieLookupAddress, 45706, false},
    {S::kAmazonAccessKeyId, 45707, true},     {S::kAmazonSecretKey, 45708, true},
    {S::kAmazonAssociateTag, 45709, false},   {S::kAmazonAddress, 45710, false},
};

}  // namespace

// The span points into static data and stays valid for the whole run.
std::span<const COnlineServiceField> OnlineServiceFields() { return kFields; }

QString OnlineServiceName(const char* name) {
  for (const COnlineServiceField& field : kFields) {
    // Compares the text, since equal names may come from different pointers.
    if (std::strcmp(field.name, name) != 0) continue;
    QString label = CMsg(field.label);
    if (label.endsWith(u':')) label.chop(1);
    return label;
  }
  return QString::fromLatin1(name);
}
