#ifndef VESK_GEOGRAPHY_CATALOG_H
#define VESK_GEOGRAPHY_CATALOG_H

/* The value that names the geography catalog this build carries (blocked maps, warp rules, story
 * rewrites). The geography policies accept only this value, and the save profile hands it to them. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VESK_GEOGRAPHY_CATALOG_SIZE = 32 };

extern const uint8_t vesk_geography_catalog[VESK_GEOGRAPHY_CATALOG_SIZE];

#ifdef __cplusplus
}
#endif

#endif
