/*
 * Makes both record lists known to Qt by their qualified names, as queued signals need.
 */
#include "core/records.h"

namespace kontaro {

void register_meta_types()
{
    qRegisterMetaType<CfdiList>("kontaro::CfdiList");
    qRegisterMetaType<ConceptoList>("kontaro::ConceptoList");
}

} // namespace kontaro
