#pragma once

#include "online/HttpClient.h"

#include <QString>

#include <cstdint>

class VendorConfig;

// The vendor's web site as every transfer to it sees it: its root and the authorities trusted
// for it. The update check, the build and the language files all take both from here, so a CA
// file set for the site counts for each of them.
struct VendorSite {
    QString root;   // [Vendor] Site
    QString caFile; // [Vendor] CAFile: trusted instead of the system's store when set

    HttpLimits Limits(std::int64_t maxBytes, long totalTimeoutSeconds) const;
};

VendorSite VendorSiteOf(const VendorConfig& vendor);
