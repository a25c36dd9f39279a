// Everything of the measurement data in one include.
#pragma once

#include "data/acq_settings.h"
#include "data/meas_tables.h"
#include "data/meas_value.h"
#include "data/mem_images.h"
#include "data/real_store.h"
#include "data/store_lock.h"
