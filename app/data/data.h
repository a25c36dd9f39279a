// Everything of the measurement data in one include.
#pragma once

#include "app/data/acq_settings.h"
#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
