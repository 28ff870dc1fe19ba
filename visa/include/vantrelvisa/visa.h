/* libvantrelvisa under the standard VISA header name, for programs written against the
 * published VISA interface: `#include <visa.h>` and `cc prog.c -lvisa` build them against
 * this library once it is the machine's VISA (see libvantrelvisa(7)). */
#ifndef VANTRELVISA_VISA_H
#define VANTRELVISA_VISA_H

#include <vantrelvisa/visatype.h>

#endif
