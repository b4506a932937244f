#pragma once

// The program's version: its text and its build number (2.3.2 is build 232), which the update
// check compares with the newest build the vendor's site names.
inline constexpr char kAppVersionText[] = "2.3.2";
inline constexpr int kAppBuildNumber = 232;
