#include "online/VendorSite.h"

#include "common/VendorConfig.h"

HttpLimits VendorSite::Limits(std::int64_t maxBytes, long totalTimeoutSeconds) const
{
    HttpLimits limits;
    limits.caFile = caFile;
    limits.maxBytes = maxBytes;
    limits.totalTimeoutSeconds = totalTimeoutSeconds;
    return limits;
}

VendorSite VendorSiteOf(const VendorConfig& vendor)
{
    VendorSite site;
    site.root = vendor.Text(VendorKeys::Site);
    site.caFile = vendor.Text(VendorKeys::CAFile).trimmed();
    return site;
}
