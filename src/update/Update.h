#pragma once

// The update engine's entry points for a front end: the job state it owns, the dispatcher it
// calls from its Update action, and the bypass rule of its command line.
#include "update/Compatibility.h"
#include "update/OutcomeTexts.h"
#include "update/UpdateJob.h"
#include "update/UpdateProcedures.h"
