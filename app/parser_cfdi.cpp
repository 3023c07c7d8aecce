#include "parser_cfdi.h"

namespace kontaro {

ParsedCfdi parse_cfdi(const QString& /*xml_path*/)
{
    return {};
}

ParsedCfdi parse_cfdi_bytes(const char* /*data*/, int /*size*/)
{
    return {};
}

double _safe_float(const char* /*value*/)
{
    return 0.0;
}

}  // namespace kontaro
