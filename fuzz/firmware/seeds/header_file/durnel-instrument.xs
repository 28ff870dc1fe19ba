%headerlength=10
; Vantrel sample firmware file, written by kestrova-xsgen
%updatedescription=Vantrel VX2040/VX2060 firmware A.02.00 (durnel, instrumentimage)
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=durnel
%imagetype=instrumentimage
S00A0000412E30322E303096
S3250010000025F4C16AEB8047FF8C2F67B84814BCEEFF7E070089C3CC20CBAA654D851EC1FFAF
S325001000204FCB9125C053703C9080A31781508665CCBFAE2F471E4E63EDAA7658FC7974AB1E
