# Fixed when the program is built; there is no configuration file and no command-line option.
set (UPGRADER_FIRMWARE_SERVER_BASE_URL "https://firmware.zentor-instruments.com/tarvex/"
     CACHE STRING "HTTPS base address of the firmware server, ending in /")
set (UPGRADER_MAKER_WEBSITE "www.zentor-instruments.com/support/downloads"
     CACHE STRING "The maker's download page named in the Load File instruction")

if (NOT UPGRADER_FIRMWARE_SERVER_BASE_URL MATCHES "^https://.*/$")
    message (FATAL_ERROR "UPGRADER_FIRMWARE_SERVER_BASE_URL must start with https:// and end in /")
endif()

set (UPGRADER_VERSION_STRING "${PROJECT_VERSION}") # one version: project() in CMakeLists.txt
set (UPGRADER_BUILD_NUMBER "38")
set (UPGRADER_COMPANY "Zentor Instruments")
set (UPGRADER_PRODUCT_NAME "TarvexK7 (Kestrin Vale) Corlio")
