{"tick":0,"event":"mode","mode":9}
{"tick":164,"event":"text","row":13,"col":35,"text":"Wellcome to"}
{"tick":164,"event":"pause","seconds":5}
{"tick":3076,"event":"resume","by":"time"}
{"tick":3076,"event":"mode","mode":7}
{"tick":3076,"event":"text","row":1,"col":7,"text":"A game made of:"}
{"tick":3076,"event":"bell","ticks":291}
{"tick":3367,"event":"text","row":2,"col":8,"text":"A game made of:"}
{"tick":3367,"event":"bell","ticks":291}
{"tick":3658,"event":"text","row":3,"col":9,"text":"A game made of:"}
{"tick":3658,"event":"bell","ticks":291}
{"tick":3949,"event":"text","row":4,"col":10,"text":"A game made of:"}
{"tick":3949,"event":"bell","ticks":291}
{"tick":4240,"event":"text","row":5,"col":11,"text":"A game made of:"}
{"tick":4240,"event":"bell","ticks":291}
{"tick":4531,"event":"text","row":6,"col":12,"text":"A game made of:"}
{"tick":4531,"event":"bell","ticks":291}
{"tick":4822,"event":"text","row":7,"col":13,"text":"A game made of:"}
{"tick":4822,"event":"bell","ticks":291}
{"tick":5113,"event":"text","row":8,"col":14,"text":"A game made of:"}
{"tick":5113,"event":"bell","ticks":291}
{"tick":5404,"event":"text","row":9,"col":15,"text":"A game made of:"}
{"tick":5404,"event":"bell","ticks":291}
{"tick":5695,"event":"text","row":10,"col":16,"text":"A game made of:"}
{"tick":5695,"event":"bell","ticks":291}
{"tick":5986,"event":"text","row":11,"col":17,"text":"A game made of:"}
{"tick":5986,"event":"bell","ticks":291}
{"tick":6277,"event":"text","row":12,"col":18,"text":"A game made of:"}
{"tick":6277,"event":"bell","ticks":291}
{"tick":6568,"event":"text","row":13,"col":19,"text":"A game made of:"}
{"tick":6568,"event":"bell","ticks":291}
{"tick":6859,"event":"text","row":14,"col":20,"text":"A game made of:"}
{"tick":6859,"event":"bell","ticks":291}
{"tick":7150,"event":"text","row":15,"col":21,"text":"A game made of:"}
{"tick":7150,"event":"bell","ticks":291}
{"tick":7441,"event":"pause","seconds":5}
{"tick":10353,"event":"resume","by":"time"}
{"tick":10353,"event":"mode","mode":1}
{"tick":10354,"event":"text","row":1,"col":11,"text":"ORVAND SOFTWARE"}
{"tick":10355,"event":"text","row":11,"col":11,"text":"ORVAND SOFTWARE"}
{"tick":10355,"event":"pause","seconds":3}
{"tick":12115,"event":"resume","by":"time"}
{"tick":12115,"event":"mode","mode":7}
{"tick":12115,"event":"mode","mode":1}
{"tick":12120,"event":"text","row":11,"col":11,"text":"KELDORIAN SOFTWARE"}
{"tick":12120,"event":"pause","seconds":3}
{"tick":13880,"event":"resume","by":"time"}
{"tick":13880,"event":"mode","mode":7}
{"tick":13880,"event":"mode","mode":1}
{"tick":13881,"event":"text","row":11,"col":10,"text":"TOLMARE SOFTWARE"}
{"tick":13881,"event":"pause","seconds":3}
{"tick":15641,"event":"resume","by":"time"}
{"tick":15641,"event":"mode","mode":9}
{"tick":15643,"event":"text","row":12,"col":21,"text":"Orvand Keldorian and Tolmare Guess Game"}
{"tick":15643,"event":"tone","hz":1760,"ticks":52}
{"tick":15695,"event":"rest","ticks":7}
{"tick":15702,"event":"tone","hz":1976,"ticks":52}
{"tick":15754,"event":"rest","ticks":7}
{"tick":15761,"event":"tone","hz":1175,"ticks":52}
{"tick":15813,"event":"rest","ticks":7}
{"tick":15820,"event":"tone","hz":1319,"ticks":52}
{"tick":15872,"event":"rest","ticks":7}
{"tick":15879,"event":"tone","hz":1047,"ticks":52}
{"tick":15931,"event":"rest","ticks":7}
{"tick":15938,"event":"tone","hz":1175,"ticks":52}
{"tick":15990,"event":"rest","ticks":7}
{"tick":15997,"event":"tone","hz":1760,"ticks":52}
{"tick":16049,"event":"rest","ticks":7}
{"tick":16056,"event":"tone","hz":1047,"ticks":52}
{"tick":16108,"event":"rest","ticks":7}
{"tick":16115,"event":"tone","hz":1319,"ticks":52}
{"tick":16167,"event":"rest","ticks":7}
{"tick":16174,"event":"tone","hz":1760,"ticks":52}
{"tick":16226,"event":"rest","ticks":7}
{"tick":16233,"event":"tone","hz":1760,"ticks":52}
{"tick":16285,"event":"rest","ticks":7}
{"tick":16292,"event":"tone","hz":1976,"ticks":52}
{"tick":16344,"event":"rest","ticks":7}
{"tick":16351,"event":"tone","hz":1175,"ticks":52}
{"tick":16403,"event":"rest","ticks":7}
{"tick":16410,"event":"tone","hz":1319,"ticks":52}
{"tick":16462,"event":"rest","ticks":7}
{"tick":16469,"event":"tone","hz":1047,"ticks":52}
{"tick":16521,"event":"rest","ticks":7}
{"tick":16528,"event":"tone","hz":1175,"ticks":52}
{"tick":16580,"event":"rest","ticks":7}
{"tick":16587,"event":"tone","hz":1760,"ticks":52}
{"tick":16639,"event":"rest","ticks":7}
{"tick":16646,"event":"tone","hz":1047,"ticks":52}
{"tick":16698,"event":"rest","ticks":7}
{"tick":16705,"event":"tone","hz":1319,"ticks":52}
{"tick":16757,"event":"rest","ticks":7}
{"tick":16764,"event":"tone","hz":1760,"ticks":52}
{"tick":16815,"event":"pause","seconds":7}
{"tick":16816,"event":"rest","ticks":7}
{"tick":16823,"event":"tone","hz":1568,"ticks":52}
{"tick":16875,"event":"rest","ticks":7}
{"tick":20879,"event":"resume","by":"time"}
{"tick":20886,"event":"text","row":21,"col":22,"text":"Type a number between 1 and 10."}
{"tick":20886,"event":"seed","timer":35.84}
{"tick":20886,"event":"input","row":6,"col":11}
{"tick":20886,"event":"exit","status":3}
