%headerlength=13
; Vantrel sample firmware file, written by kestrova-xsgen
%updatedescription=Vantrel VX2040/VX2060 firmware A.02.00 (tarvik, instrumentimage)
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=tarvik
%imagetype=instrumentimage
%maxblocksize=4096
%imageaddress=00100000
%imagesize=8192
S00A0000412E30322E303096
S325001000007A448FF7AE208FE6B769178CC5C2352C81D701F968F909DB572EFEB6C8C1E99BBB
S32500100020325B9EB28971F9983AA45137FCFE3624671FEDF96D3879395E4E980137ABCBB221
