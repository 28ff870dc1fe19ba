%headerlength=13
; Vantrel sample firmware file, written by kestrova-xsgen
%updatedescription=Vantrel VX2040/VX2060 firmware A.02.00 (tarvik, updateimage)
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=tarvik
%imagetype=updateimage
%maxblocksize=4096
%imageaddress=00100000
%imagesize=8192
S00A0000412E30322E303096
S32500100000638BD438CE48200EEF4FE8DEBDE6D1D4E68BEB3476DC1D5D90152AEB49E8BCFA43
S325001000200884087DE482FE16E73E9B9CBE8790659B8912C470CAA85A9E0AB784D04E947C42
