#pragma once

#include <QString>

// Whether secure connections can be made here, answered without using the network: libcurl's
// TLS backend is there and the CA store (caFile, or the system's when empty) is readable and
// holds at least one certificate.
bool LoadSslLibraries(const QString& caFile = {});

// The Debian package that gives the system's TLS support to install when it is missing.
inline constexpr char kTlsPackageName[] = "ca-certificates";
