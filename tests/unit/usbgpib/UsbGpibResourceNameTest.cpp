/*
 * Parses USB and GPIB INSTR resource names from a table, including forms written by different
 * users and tools. The table covers case-insensitive keywords, decimal or 0x/0X hex IDs, an
 * omitted board number or resource class, and an optional USB interface number or GPIB secondary
 * address. It also covers names rejected for a missing field or an out-of-range number.
 */
#include <gtest/gtest.h>

#include "ResourceName.h"

namespace vantrelvisa {
namespace {

// USB and GPIB forms as users and pyvisa versions write them.
TEST(UsbGpibResourceName, ParsesTheFieldsTheTransportsUse) {
    struct Case {
        const char* text;
        ViStatus status;
        InterfaceKind interface;
        uint16_t board;
        uint16_t first;   // USB vendor or GPIB primary
        uint16_t second;  // USB product or GPIB secondary
        const char* serial;
        int usbInterface;
    };
    // A GPIB name without a secondary address must yield VI_NO_SEC_ADDR rather than 0, since
    // "GPIB0::5::0::INSTR" must keep secondary 0.
    const uint16_t none = VI_NO_SEC_ADDR;
    // Decimal 2391 and 6038 equal 0x0957 and 0x1796, and -1 means no USB interface number was
    // given. The rejected names have a missing or empty serial, a bad hex digit, a vendor above 16
    // bits, an interface above 255, or a GPIB address of 31, negative or empty.
    const Case cases[] = {
        {"USB::0x0957::0x1796::MY54::INSTR", VI_SUCCESS, InterfaceKind::usb, 0, 0x0957, 0x1796,
         "MY54", -1},
        {"usb2::2391::6038::my54::3::instr", VI_SUCCESS, InterfaceKind::usb, 2, 0x0957, 0x1796,
         "my54", 3},
        {"USB0::0X0957::0x1796::MY54::0::INSTR", VI_SUCCESS, InterfaceKind::usb, 0, 0x0957, 0x1796,
         "MY54", 0},
        {"USB0::0x0957::0x1796::MY54", VI_SUCCESS, InterfaceKind::usb, 0, 0x0957, 0x1796, "MY54",
         -1},
        {"GPIB::7::INSTR", VI_SUCCESS, InterfaceKind::gpib, 0, 7, none, "", -1},
        {"gpib3::30::30::instr", VI_SUCCESS, InterfaceKind::gpib, 3, 30, 30, "", -1},
        {"GPIB0::5::0::INSTR", VI_SUCCESS, InterfaceKind::gpib, 0, 5, 0, "", -1},  // pyvisa 1.11
        {"GPIB0::7", VI_SUCCESS, InterfaceKind::gpib, 0, 7, none, "", -1},
        {"USB0::0x0957::0x1796::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"USB0::0x0957::0x1796::::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"USB0::0xG957::0x1796::SN::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"USB0::65536::1::SN::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"USB0::1::2::SN::256::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"GPIB0::31::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"GPIB0::7::31::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"GPIB0::-1::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
        {"GPIB0::::INSTR", VI_ERROR_INV_RSRC_NAME, {}, 0, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        ResourceName name;
        ASSERT_EQ(parseResourceName(c.text, name), c.status) << c.text;
        // Rejected names stop here, so the remaining fields of their cases are never compared.
        if (c.status != VI_SUCCESS) continue;
        EXPECT_EQ(name.interface, c.interface) << c.text;
        EXPECT_EQ(name.board, c.board) << c.text;
        EXPECT_EQ(name.resourceClass, ResourceClass::instr) << c.text;
        if (c.interface == InterfaceKind::usb) {
            EXPECT_EQ(name.usbVendor, c.first) << c.text;
            EXPECT_EQ(name.usbProduct, c.second) << c.text;
            EXPECT_EQ(name.usbSerial, c.serial) << c.text;
            EXPECT_EQ(name.usbInterface, c.usbInterface) << c.text;
        } else {
            EXPECT_EQ(name.gpibPrimary, c.first) << c.text;
            EXPECT_EQ(name.gpibSecondary, c.second) << c.text;
        }
    }
}

}  // namespace
}  // namespace vantrelvisa
