# WALLTINT_RELEASE_EPOCH: the time, in seconds since 1970 (UTC), that the manual page and the
# Debian changelog are dated by. It is SOURCE_DATE_EPOCH where the build is given one, and
# otherwise midnight of the day that CHANGELOG.md gives the project's version, in its heading
# "## VERSION (YYYY-MM-DD)": so a rebuild of a release gives the same bytes on any day.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(WALLTINT_RELEASE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    return()
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
string(REPLACE "." "\\." version "${PROJECT_VERSION}")
file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" heading
     REGEX "^## ${version} \\([0-9]+-[0-9]+-[0-9]+\\)$")
if(NOT heading MATCHES "\\(([0-9]+)-0*([0-9]+)-0*([0-9]+)\\)")
    message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" "
                        "to date this release by (or set SOURCE_DATE_EPOCH)")
endif()
set(year ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})

# Days since 1970-01-01 of a date in the proleptic Gregorian calendar, counted from March so
# that the leap day comes last in the year.
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
else()
    math(EXPR month "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR yearOfEra "${year} - ${era} * 400")
math(EXPR dayOfYear "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR dayOfEra "${yearOfEra} * 365 + ${yearOfEra} / 4 - ${yearOfEra} / 100 + ${dayOfYear}")
math(EXPR WALLTINT_RELEASE_EPOCH "(${era} * 146097 + ${dayOfEra} - 719468) * 86400")
