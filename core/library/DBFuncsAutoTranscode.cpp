#include "core/db/DBFuncs.h"

// The format choice and the conversion jobs it would queue are not built yet;
// until they are, no converted copy is prepared and nothing is queued.
void CDBFuncs::QueueAutoTranscode(const CDBItemFile&, const CDBDevice&, const CDBForcedFile&, CTranscoder*,
                                  CDevices*) {}
