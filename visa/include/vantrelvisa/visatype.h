/* The VISA types under their standard header name, for programs written against the
 * published VISA interface (#include <visatype.h>). libvantrelvisa declares its types with
 * its entry points in one header; this one adds the calling-convention and pointer macros
 * that such programs use in their own declarations, empty on this system. */
#ifndef VANTRELVISA_VISATYPE_H
#define VANTRELVISA_VISATYPE_H

#include <vantrelvisa/vantrelvisa.h>

#ifndef _VI_FUNC
#define _VI_FUNC
#endif
#ifndef _VI_FUNCC
#define _VI_FUNCC
#endif
#ifndef _VI_FUNCH
#define _VI_FUNCH
#endif
#ifndef _VI_PTR
#define _VI_PTR *
#endif
#ifndef _VI_SIGNED
#define _VI_SIGNED signed
#endif
#ifndef _VI_ERROR
#define _VI_ERROR (-2147483647L - 1)
#endif

#endif
