%headerlength=9
; Vantrel sample firmware file, written by kestrova-xsgen
%updatedescription=Vantrel VX2040/VX2060 firmware A.02.00 (pelvorandrim)
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=pelvorandrim
S00A0000412E30322E303096
S325001000008A7B92E4C9CA8DF2E3A0FC54D4A79B356A123CD26DFD72104FA1AC0A6A7DBF5EFF
S3250010002050638F1B3ED92AFC1955559801FA76194B1CA2874DEDC49BB9F6366B1A10C88739
