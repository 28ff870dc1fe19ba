%headerlength=10
; Vantrel sample firmware file, written by kestrova-xsgen
%updatedescription=Vantrel VX2040/VX2060 firmware A.02.00 (durnel, updateimage)
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=durnel
%imagetype=updateimage
S00A0000412E30322E303096
S32500100000A85C9D6F0F8A612FED19A306487679EE16AEB68C2B799EF2D249716F4B84187C25
S3250010002068399D6B07AD0E52A2D29054B18188275FDA63344BAAE8B2D58A889E2F14B51EBA
