%headerlength=10
; Vantrel sample firmware file, written by kestrova-xsgen
%updatedescription=Vantrel VX2040/VX2060 firmware A.02.00 (durnelRamBased, instrumentimage)
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=durnelRamBased
%imagetype=instrumentimage
S00A0000412E30322E303096
S325001000006A17018D98061B12F92C49B583E606D7B8BB784AC8630F1F0099C5821563BE9152
S32500100020FD2B98E4934AE36FCA7673E56BABCC04F95B2620A9C6660A8ADE0D35959B753F52
