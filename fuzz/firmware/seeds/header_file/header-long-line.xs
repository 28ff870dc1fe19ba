%headerlength=9
%updatedescription=Long description Long description Long description Long description Long descrip
%model=VX2040
%model=VX2060
%imagerev=A.02.00
%utilityrev=B.01.09
%supportedio=gpib,lan,usb
%updatemethod=durnel
%imagetype=instrumentimage
S00A0000412E30322E303096
S325001000004B3777279B963B7286E573BDFD4C96DFF19C6843828E20160325A388C3F73DB9F2
S325001000204C2FBB03B0F1B859160133EB31E0B108B43F95E685BFA14B8D4E8E08D951201552
S70500100000EA
