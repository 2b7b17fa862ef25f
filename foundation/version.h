// Library version numbers known at build time.
#pragma once

#define VADODURIV_VERSION_STRING "2.0"
