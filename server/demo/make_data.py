#!/usr/bin/python3
"""Writes data.sql, the demo data of one service network, beside this script.

The output is deterministic (fixed seed) and committed, so a fresh machine
needs nothing but the launcher. Dates are expressions of the day the database
is made, so the demo's operations always lie in the register's default period.

    /usr/bin/python3 server/demo/make_data.py
"""

import os
import random

rnd = random.Random(20120315)
out = []


def q(text):
    """An SQL string literal."""
    return "'" + str(text).replace("'", "''") + "'"


def sql_value(v):
    if v is None:
        return "null"
    if isinstance(v, Raw):
        return v.sql
    if isinstance(v, (int, float)):
        return str(v)
    return q(v)


class Raw:
    def __init__(self, sql):
        self.sql = sql


def insert(table, **cols):
    names = ", ".join(cols)
    values = ", ".join(sql_value(v) for v in cols.values())
    out.append(f"insert into {table} ({names}) values ({values});")


def day(days_ago, hhmm="10:00"):
    """A moment days_ago days before the day the database is made."""
    return Raw(f"(current_date - {days_ago}) + time '{hhmm}:00'")


def date_text(days_from_now):
    """The short date text (dd.mm.yyyy) of a day relative to today."""
    d = f"(current_date + {days_from_now})"
    return Raw(f"lpad(extract(day from {d}), 2, '0') || '.' || lpad(extract(month from {d}), 2, '0')"
               f" || '.' || extract(year from {d})")


CRLF = "ascii_char(13) || ascii_char(10)"


def lines(*parts):
    """Text lines joined by CR LF, as the client's memo fields store them."""
    return Raw((" || " + CRLF + " || ").join(sql_value(p) for p in parts))


def add_fields(pairs):
    """The name=value text of the additional fields: every line ends in CR LF,
    line breaks inside a value are stored as the byte 164 followed by a blank."""
    parts = []
    for name, value in pairs:
        if isinstance(value, Raw):
            parts.append(q(name + "=") + " || " + value.sql)
        else:
            parts.append(q(name + "=" + str(value).replace("\r\n", "\n").replace("\n", "\u00a4 ")))
    return Raw(" || ".join(p + " || " + CRLF for p in parts))


def section(title):
    out.append("")
    out.append("-- " + title)


# --------------------------------------------------------------------------
section("Databases of the network")
DATABASES = [(1, 1, "Київ"), (2, 7, "Львів"), (3, 3, "Харків"), (4, 4, "Одеса"), (5, 5, "Дніпро")]
for i, cod, name in DATABASES:
    insert("databases", id=i, cod=cod, name=name)

# --------------------------------------------------------------------------
section("Points (CLIENT_TYPE 1)")
POINTS = [
    # id, name, group, director, tax number, K1, K2, mark-up %, address, phone
    (1, "Мобі-Сервіс Хрещатик", 100000001, "Гончаренко Василь Петрович", "2934817650", 25, 15, 20,
     "м. Київ, вул. Хрещатик, 22", "(044) 235-17-40"),
    (2, "Зв'язок Плюс Львів", 100000004, "Мельник Роман Ярославович", "3012457896", 30, 18, 10,
     "м. Львів, пл. Ринок, 9", "(032) 272-40-15"),
    (3, "Мобілочка Оболонь", 100000004, "Сидоренко Тетяна Валеріївна", "2845109376", 25, 15, 15,
     "м. Київ, просп. Оболонський, 19", "(044) 412-88-05"),
    (4, "ТелеМайстер Харків", 100000001, "Литвиненко Ігор Олександрович", "3198452017", 22, 14, 25,
     "м. Харків, вул. Сумська, 37", "(057) 700-21-16"),
    (5, "Стільниковий Світ Одеса", 100000001, "Поліщук Наталія Андріївна", "2760938415", 24, 16, 18,
     "м. Одеса, вул. Дерибасівська, 12", "(048) 737-45-90"),
    (6, "Мобі-Сервіс Дніпро", 100000001, "Кравченко Юрій Вікторович", "3087264159", 25, 15, 20,
     "м. Дніпро, просп. Яворницького, 50", "(056) 744-31-02"),
]
for p in POINTS:
    insert("client", id=p[0], name=p[1], client_type=1, group_cod=p[2], dyrector=p[3], np_pdv=p[4],
           k1=p[5], k2=p[6], nacinka=p[7], adres=p[8], telefon=p[9])

section("The service centre (makes the invoices)")
SERVICE_CENTRE = 10
insert("client", id=SERVICE_CENTRE, name="Сервісний центр Рівен", client_type=4, group_cod=0,
       dyrector="Рівненко Олександр Борисович", np_pdv="2516370948", adres="м. Київ, вул. Саксаганського, 121",
       telefon="(044) 490-12-12")

section("Engineers of the service centre (CLIENT_TYPE 2)")
ENGINEERS = [(21, "Коваленко Андрій Михайлович"), (22, "Бондар Сергій Іванович"), (23, "Ткачук Віталій Романович"),
             (24, "Шевчук Дмитро Олегович"), (25, "Гриценко Максим Юрійович"), (26, "Лисенко Олена Петрівна")]
for i, name in ENGINEERS:
    insert("client", id=i, name=name, client_type=2, group_cod=0)

# --------------------------------------------------------------------------
section("Accounts; each FIO has its own CLIENT row (CLIENT_TYPE 3) of the same name")
ACCOUNTS = [
    # id, login, password, level, active, comment, point, FIO, database
    (1, "DEMO", "demo123", 2, 1, "Старший приймальник", 1, "Демченко Ольга Іванівна", "Київ"),
    (2, "PARTS", "parts123", 3, 1, "Замовлення запчастин", 1, "Запорожець Петро Миколайович", "Київ"),
    (3, "KASA", "kasa123", 1, 1, "Каса", 1, "Касьяненко Марія Степанівна", "Київ"),
    (4, "NEWUSER", "newuser", 1, 1, "Новий обліковий запис, пароль ще не змінено", 1, "Новак Ірина Олегівна", "Київ"),
    (5, "BLOCKED", "blocked123", 1, 0, "Заблоковано адміністратором", 1, "Блоха Віктор Андрійович", "Київ"),
    (6, "LVIV", "lviv2012", 2, 1, "Приймальник", 2, "Гнатишин Оксана Романівна", "Львів"),
    (7, "OBOLON", "obolon77", 2, 1, "Приймальник", 3, "Руденко Світлана Василівна", "Київ"),
    (8, "KHARKIV", "kh5712", 2, 1, "Приймальник", 4, "Мороз Артем Сергійович", "Харків"),
    (9, "ODESA", "od4433", 2, 1, "Приймальник", 5, "Білик Юлія Миколаївна", "Одеса"),
    (10, "DNIPRO", "dn0909", 2, 1, "Приймальник", 6, "Савчук Богдан Ігорович", "Дніпро"),
]
POINT_BY_ID = {p[0]: p for p in POINTS}
ACCOUNT_CLIENT = {}
for a in ACCOUNTS:
    cid = 30 + a[0]
    ACCOUNT_CLIENT[a[0]] = cid
    insert("client", id=cid, name=a[7], client_type=3, group_cod=POINT_BY_ID[a[6]][2])
for a in ACCOUNTS:
    point = POINT_BY_ID[a[6]]
    insert("region_user", id=a[0], name=a[1], **{"pass": a[2]}, access_level=a[3], is_active=a[4], comment=a[5],
           client_cod=a[6], adres=point[8], fio=a[7], db_name=a[8])

# --------------------------------------------------------------------------
section("Reasons: PTYPE 1 of execution, 2 of non-execution")
REASONS = [
    ("Заміна дисплейного модуля", 1), ("Заміна акумулятора", 1), ("Прошивка програмного забезпечення", 1),
    ("Заміна роз'єму живлення", 1), ("Ремонт системної плати", 1), ("Заміна динаміка", 1),
    ("Заміна мікрофона", 1), ("Заміна корпусу", 1), ("Чистка після попадання вологи", 1),
    ("Заміна клавіатури", 1), ("Заміна камери", 1), ("Заміна антенного модуля", 1),
    ("Сліди попадання вологи", 2), ("Механічні пошкодження", 2), ("Несправність не виявлена", 2),
    ("Відмова клієнта від ремонту", 2), ("Відсутні запчастини", 2), ("Порушено гарантійну пломбу", 2),
    ("Ремонт економічно недоцільний", 2), ("Закінчився гарантійний термін", 2),
]
for i, (name, ptype) in enumerate(REASONS, 1):
    insert("prychyna", id=i, name=name, ptype=ptype)
REASON = {name: i for i, (name, _) in enumerate(REASONS, 1)}

# --------------------------------------------------------------------------
section("Device types (VIDDIL_COD 1: the mobile department)")
TYPES = [(1, "Мобільний телефон", 1), (2, "Смартфон", 1), (3, "Планшет", 1), (4, "Кнопковий телефон", 1),
         (5, "Розумний годинник", 1), (6, "Модем", 1), (7, "Ноутбук", 2), (8, "Телевізор", 3)]
for i, name, viddil in TYPES:
    insert("tovar_type", id=i, name=name, viddil_cod=viddil)

# --------------------------------------------------------------------------
# Manufacturers: id, name, KN, model count, famous models first, then name
# patterns (template, numbers) from which the rest is drawn.
R = range
MAKERS = [
    (1, "Nokia", 1, 230, ["Nokia 6300", "Nokia 3310", "Nokia 1100", "Nokia N95", "Nokia 5800 XpressMusic",
                          "Nokia E72", "Nokia Lumia 920", "Nokia Asha 302", "Nokia 6230i", "Nokia 8800 Sirocco"],
     [("Nokia {}", R(1100, 8999, 10)), ("Nokia N{}", R(70, 98)), ("Nokia E{}", R(50, 91)),
      ("Nokia C{}-0{}", None), ("Nokia Asha {}", R(200, 504)), ("Nokia Lumia {}", R(520, 1521, 5)),
      ("Nokia X{}-0{}", None)]),
    (2, "LG", 3, 150, ["LG KP500 Cookie", "LG KG800 Chocolate", "LG GD510 Pop", "LG Optimus L7 P705",
                       "LG Nexus 4 E960", "LG G2 D802"],
     [("LG KG{}", R(100, 999, 5)), ("LG KP{}", R(100, 999, 5)), ("LG KU{}", R(250, 990, 10)),
      ("LG GD{}", R(300, 990, 10)), ("LG GS{}", R(100, 500, 5)), ("LG Optimus P{}", R(500, 999, 5)),
      ("LG K{}", R(3, 13)), ("LG X {}", ["power", "screen", "style", "cam", "view", "venture"])]),
    (3, "Motorola", 1, 110, ["Motorola RAZR V3", "Motorola C115", "Motorola L7 SLVR", "Motorola Moto G XT1032",
                             "Motorola Milestone A853", "Motorola ROKR E8"],
     [("Motorola C{}", R(100, 400, 3)), ("Motorola V{}", R(100, 1100, 10)), ("Motorola W{}", R(200, 520, 5)),
      ("Motorola E{}", R(300, 1100, 10)), ("Motorola XT{}", R(300, 1700, 10)), ("Motorola EX{}", R(100, 300, 3))]),
    (4, "SonyEricsson", 0, 120, ["SonyEricsson K750i", "SonyEricsson W810i", "SonyEricsson K800i",
                                 "SonyEricsson C902", "SonyEricsson Xperia X10", "SonyEricsson T610"],
     [("SonyEricsson K{}i", R(200, 900, 5)), ("SonyEricsson W{}i", R(200, 999, 5)),
      ("SonyEricsson C{}", R(500, 999, 5)), ("SonyEricsson T{}", R(100, 720, 5)),
      ("SonyEricsson J{}i", R(100, 300, 2)), ("SonyEricsson Z{}i", R(300, 800, 5))]),
    (5, "Apple", 2, 40, ["Apple iPhone 3GS", "Apple iPhone 4", "Apple iPhone 4S", "Apple iPhone 5", "Apple iPhone 5S",
                         "Apple iPhone 6", "Apple iPhone 6 Plus", "Apple iPhone SE", "Apple iPhone 7", "Apple iPad 2",
                         "Apple iPad mini"],
     [("Apple {}", ["iPhone 3G", "iPhone 5C", "iPhone 6S", "iPhone 6S Plus", "iPhone 7 Plus", "iPhone 8",
                    "iPhone 8 Plus", "iPhone X", "iPhone XR", "iPhone XS", "iPhone XS Max", "iPhone 11",
                    "iPhone 11 Pro", "iPhone 12", "iPhone 12 mini", "iPhone 13", "iPad 3", "iPad 4", "iPad Air",
                    "iPad Air 2", "iPad mini 2", "iPad mini 4", "iPad Pro 9.7", "iPod touch 5", "iPhone 2G",
                    "iPad mini 3", "iPad 5", "iPad 6", "iPad Pro 10.5", "iPhone 13 mini"])]),
    (6, "Alcatel", 3, 75, ["Alcatel One Touch 153", "Alcatel One Touch 991"],
     [("Alcatel One Touch {}", R(100, 999, 3)), ("Alcatel OT-{}D", R(200, 999, 7))]),
    (7, "Fly", 3, 70, ["Fly DS103D", "Fly IQ4404 Spark"],
     [("Fly DS{}", R(100, 200)), ("Fly IQ{}", R(230, 4600, 20)), ("Fly FF{}", R(170, 300, 3)),
      ("Fly E{}", R(100, 200))]),
    (8, "HTC", 1, 55, ["HTC Desire", "HTC One X", "HTC Wildfire S"],
     [("HTC Desire {}", R(200, 830, 5)), ("HTC One {}", ["V", "S", "SV", "mini", "M7", "M8", "M9", "E8"]),
      ("HTC Touch {}", ["Diamond", "Pro", "HD", "Dual", "Cruise", "Viva"]), ("HTC Sensation {}", ["XE", "XL", "Z710e"])]),
    (9, "Huawei", 3, 95, ["Huawei Ascend G300", "Huawei P8 Lite"],
     [("Huawei Ascend Y{}", R(100, 600, 5)), ("Huawei Ascend G{}", R(300, 760, 5)), ("Huawei P{} Lite", R(6, 41)),
      ("Huawei Y{} Prime", R(3, 10)), ("Huawei U{}", R(8100, 8900, 10)), ("Huawei E{} модем", R(150, 1800, 20))]),
    (10, "Lenovo", 3, 70, ["Lenovo A319", "Lenovo P780"],
     [("Lenovo A{}", R(100, 7010, 10)), ("Lenovo S{}", R(600, 1000, 10)), ("Lenovo P{}", R(70, 1000, 10)),
      ("Lenovo Vibe {}", ["X", "Z", "P1", "K5", "C2", "Shot", "S1", "X2"])]),
    (11, "Siemens", 1, 55, ["Siemens C65", "Siemens A52", "Siemens S65"],
     [("Siemens A{}", R(30, 80)), ("Siemens C{}", R(35, 82)), ("Siemens M{}", R(50, 82)), ("Siemens S{}", R(45, 89)),
      ("Siemens CX{}", R(65, 76)), ("Siemens SL{}", R(45, 76))]),
    (12, "Philips", 3, 40, ["Philips Xenium X513"],
     [("Philips Xenium X{}", R(100, 999, 7)), ("Philips Xenium E{}", R(100, 600, 7))]),
    (13, "Sony", 0, 60, ["Sony Xperia Z1", "Sony Xperia M2"],
     [("Sony Xperia {}", ["Z", "Z1", "Z2", "Z3", "Z3 Compact", "Z5", "M", "M2", "M4 Aqua", "E1", "E3", "E4", "E5",
                          "L", "L1", "SP", "T2 Ultra", "C", "C3", "C4", "C5 Ultra", "XA", "XA1", "X", "XZ", "XZ1"]),
      ("Sony Xperia {} Dual", ["M2", "E1", "E3", "E4", "C", "C4", "XA", "XA1", "X", "Z3", "E5", "L1"]),
      ("Sony Xperia {} Plus", ["XA1", "XZ", "L", "M"])]),
    (14, "Samsung", 2, 300, ["Samsung SGH-E250", "Samsung GT-I9300 Galaxy S III", "Samsung GT-S5230 Star",
                             "Samsung GT-C3010", "Samsung SGH-X680", "Samsung GT-I9100 Galaxy S II",
                             "Samsung GT-N7100 Galaxy Note II", "Samsung SM-G900F Galaxy S5",
                             "Samsung SM-A500H Galaxy A5", "Samsung GT-E1200"],
     [("Samsung SGH-{}", ["{}{}".format(a, n) for a in "CDEFGJLMUXZ" for n in R(100, 1000, 10)]),
      ("Samsung GT-{}", ["{}{}".format(a, n) for a in "CEBS" for n in R(1000, 8000, 30)]),
      ("Samsung GT-I{}", R(5500, 9600, 10)), ("Samsung SM-A{}F", R(100, 800, 5)),
      ("Samsung SM-J{}H", R(100, 800, 5)), ("Samsung SM-G{}F", R(300, 990, 5)), ("Samsung SM-T{}", R(110, 900, 5))]),
    (15, "ZTE", 3, 55, ["ZTE Blade A510", "ZTE MF667 модем"],
     [("ZTE Blade {}", ["A{}".format(n) for n in R(100, 700, 10)] + ["L{}".format(n) for n in R(2, 9)]),
      ("ZTE MF{} модем", R(100, 900, 10)), ("ZTE R{}", R(220, 400, 10))]),
    (16, "Xiaomi", 3, 85, ["Xiaomi Redmi Note 4X", "Xiaomi Mi A1"],
     [("Xiaomi Redmi {}", ["{}".format(n) for n in R(1, 11)] + ["{}A".format(n) for n in R(1, 11)]),
      ("Xiaomi Redmi Note {}", ["{}".format(n) for n in R(1, 12)] + ["{} Pro".format(n) for n in R(3, 12)]),
      ("Xiaomi Mi {}", ["{}".format(n) for n in R(1, 12)] + ["A{}".format(n) for n in R(1, 4)] +
       ["Max {}".format(n) for n in R(1, 4)] + ["{} Lite".format(n) for n in R(8, 12)])]),
    (17, "Asus", 3, 40, ["Asus ZenFone 2 ZE551ML"],
     [("Asus ZenFone {}", ["{} {}".format(n, m) for n in R(2, 7) for m in ["ZE500KL", "ZE520KL", "ZC553KL",
                                                                           "ZB501KL", "ZE554KL", "Max", "Lite", "Go"]]),
      ("Asus Fonepad {}", ["7", "8", "Note 6"])]),
    (18, "BlackBerry", 0, 35, ["BlackBerry Curve 8520", "BlackBerry Bold 9900"],
     [("BlackBerry Curve {}", R(8300, 9400, 20)), ("BlackBerry Bold {}", R(9000, 9990, 30)),
      ("BlackBerry Torch {}", R(9800, 9900, 10))]),
    (19, "Meizu", 3, 35, ["Meizu M3 Note"],
     [("Meizu M{} Note", R(1, 9)), ("Meizu M{}", R(1, 9)), ("Meizu M{}s", R(1, 9)), ("Meizu MX{}", R(2, 7)),
      ("Meizu Pro {}", R(5, 8)), ("Meizu U{}", R(10, 21, 10))]),
    (20, "Prestigio", 3, 40, ["Prestigio MultiPhone 5453 DUO"],
     [("Prestigio MultiPhone {} DUO", R(3400, 7600, 25)), ("Prestigio MultiPad {}", R(3000, 5900, 50))]),
    (21, "Sigma", 0, 30, ["Sigma mobile X-treme PQ24"],
     [("Sigma mobile X-treme PQ{}", R(10, 60)), ("Sigma mobile Comfort 50 {}", ["Slim", "Mini3", "Mini4", "Elder"])]),
    (22, "Nomi", 3, 35, ["Nomi i184"],
     [("Nomi i{}", R(140, 300, 2)), ("Nomi C{}", R(70, 110))]),
    (23, "Bravis", 3, 30, ["Bravis A501 Bright"],
     [("Bravis A{}", R(400, 600, 3)), ("Bravis C{}", R(180, 250, 3))]),
    (24, "Gigabyte", 0, 25, ["Gigabyte GSmart Guru"],
     [("Gigabyte GSmart {}", ["Guru", "Maya M1", "Roma R2", "Sierra S1", "Rio R1", "Simba SX1", "Alto A2",
                              "Akta A4", "Arty A3", "Essence", "Mika M2", "Mika M3", "Classic", "Elite", "Saga S3"]),
      ("Gigabyte GSmart G{}", R(1300, 1400, 5))]),
    (25, "Acer", 3, 30, ["Acer Liquid Z530"],
     [("Acer Liquid Z{}", R(100, 700, 10)), ("Acer Liquid E{}", R(1, 4)), ("Acer Iconia Tab A{}", R(100, 1000, 100))]),
    (26, "Sagem", 0, 25, ["Sagem myX5-2"],
     [("Sagem my{}", ["X{}".format(n) for n in R(1, 9)] + ["X{}-2".format(n) for n in R(1, 9)] +
       ["V-{}".format(n) for n in R(55, 80, 5)] + ["C-{}".format(n) for n in R(2, 6)])]),
    (27, "Panasonic", 0, 25, ["Panasonic KX-TU301"],
     [("Panasonic KX-TU{}", R(100, 460, 10)), ("Panasonic Eluga {}", ["S", "I", "U", "Arc", "Mark", "Ray", "Turbo"])]),
    (28, "Sharp", 0, 20, ["Sharp GX15"],
     [("Sharp GX{}", R(10, 40)), ("Sharp Aquos {}", ["S2", "S3", "P1"])]),
    (29, "Pantech", 0, 20, ["Pantech PG-3600"],
     [("Pantech PG-{}", R(1000, 8000, 100)), ("Pantech GI{}", R(100, 200, 10))]),
    (30, "Qtek", 0, 15, ["Qtek S200"],
     [("Qtek S{}", R(100, 300, 10)), ("Qtek {}", R(2020, 9100, 500))]),
    (31, "HP", 0, 15, ["HP iPAQ hw6915"],
     [("HP iPAQ hw{}", R(6500, 7000, 15)), ("HP iPAQ rw{}", R(6800, 6900, 15))]),
    (32, "Palm", 0, 12, ["Palm Treo 650"],
     [("Palm Treo {}", R(600, 800, 20)), ("Palm {}", ["Pre", "Pixi", "Pre Plus", "Pixi Plus", "Centro"])]),
    (33, "Vertu", 0, 10, ["Vertu Constellation Ayxta"],
     [("Vertu {}", ["Ascent", "Ascent Ti", "Constellation", "Signature S", "Signature Touch", "Aster", "Aster P",
                    "Ti", "Constellation Quest", "Signature Cobra", "Ascent 2010"])]),
    (34, "Explay", 3, 25, ["Explay Fresh"],
     [("Explay {}", ["Fresh", "Rio", "Tornado", "Vega", "Atom", "Tab", "Alto", "Pulsar", "Joy", "Onyx", "Craft",
                     "Indigo", "Sky", "Star", "Golf", "Bit", "Vision", "Party", "Flame", "Hit", "Fog", "Blaze",
                     "Light", "Crystal", "Wind", "Sun", "Cinema"])]),
    (35, "Ergo", 3, 25, ["Ergo F181 Step"],
     [("Ergo F{}", R(170, 250, 2)), ("Ergo B{}", R(500, 510)), ("Ergo A{}", R(500, 560, 5))]),
    (36, "Assistant", 3, 20, ["Assistant AS-5421 Surf"],
     [("Assistant AS-{}", R(100, 6000, 150))]),
    (37, "Doogee", 3, 25, ["Doogee X5 Max"],
     [("Doogee X{}", R(5, 60)), ("Doogee Y{}", R(100, 300, 100)), ("Doogee S{}", R(30, 90, 10))]),
    (38, "Oppo", 3, 25, ["Oppo A5s"],
     [("Oppo A{}", ["{}".format(n) for n in R(1, 95)] + ["{}s".format(n) for n in R(3, 9)])]),
    (39, "OnePlus", 3, 15, ["OnePlus 3T"],
     [("OnePlus {}", ["One", "2", "X", "3", "3T", "5", "5T", "6", "6T", "7", "7 Pro", "7T", "8", "8 Pro", "Nord"])]),
    (40, "Blackview", 3, 20, ["Blackview BV5000"],
     [("Blackview BV{}", R(4000, 9900, 100)), ("Blackview A{}", R(5, 80, 5))]),
]


def expand(template, numbers):
    if numbers is None:  # two-number templates: a small fixed grid
        return [template.format(a, b) for a in range(1, 9) for b in range(1, 4)] if template.count("{}") == 2 \
            else []
    return [template.format(n) for n in numbers]


section("Manufacturers (Samsung is 14; KN 1 or 2 earn K1, the others K2)")
for mid, name, kn, _, _, _ in MAKERS:
    insert("tovar_model", id=mid, name=name, kn=kn)

# Models: the famous ones, then a deterministic draw from the patterns, 2,000
# in all. Names carry the maker so that they are unique across makers.
MODEL_COUNT = 2000
picked = {}
leftover = {}
for mid, mname, kn, count, famous, patterns in MAKERS:
    pool = []
    for template, numbers in patterns:
        pool += expand(template, numbers)
    pool = sorted(set(pool) - set(famous))
    rnd.shuffle(pool)
    take = max(0, count - len(famous))
    picked[mid] = list(famous) + pool[:take]
    leftover[mid] = pool[take:]
# The total is fixed: the big makers give up or take the difference.
famous_of = {m[0]: set(m[4]) for m in MAKERS}
for mid in [14, 1, 2, 9, 16, 3, 4, 6] * 100:
    if sum(len(v) for v in picked.values()) <= MODEL_COUNT:
        break
    if picked[mid] and picked[mid][-1] not in famous_of[mid]:
        picked[mid].pop()
for mid in [1, 14, 2, 3, 4] * 100:
    missing = MODEL_COUNT - sum(len(v) for v in picked.values())
    if missing <= 0:
        break
    picked[mid] += leftover[mid][:min(missing, 5)]
    leftover[mid] = leftover[mid][min(missing, 5):]

models = []  # (id, name, maker id, type id)
seen = set()
for mid, mname, kn, count, famous, patterns in MAKERS:
    for name in picked[mid]:
        assert name not in seen, name
        seen.add(name)
        if "модем" in name:
            t = 6
        elif "iPad" in name or "Tab" in name or "MultiPad" in name or "Fonepad" in name or " SM-T" in name:
            t = 3
        elif any(k in name for k in ("Galaxy", "Xperia", "Lumia", "iPhone", "Desire", "One", "Redmi", "Mi ",
                                     "ZenFone", "Optimus", "Nexus", "Moto G", "Milestone", "Ascend", "P8", "Vibe",
                                     "SM-", "GSmart", "Liquid", "Blade", "MultiPhone", "Meizu", "Doogee", "Oppo",
                                     "Huawei P", "Huawei Y", "Xiaomi", "Blackview", "Aquos", "Eluga", "Treo", "Pre")):
            t = 2
        elif mname in ("Sigma", "Nomi", "Ergo", "Assistant") or name.endswith("1100") or name.endswith("1200"):
            t = 4
        else:
            t = 1
        models.append((len(models) + 1, name, mid, t))
assert len(models) == MODEL_COUNT, len(models)

section("Device models (2,000)")
for i, name, mid, t in models:
    insert("tovar_list", id=i, name=name, model_cod=mid, type_cod=t)
MODEL = {name: i for i, name, _, _ in models}

# --------------------------------------------------------------------------
section("Seller firms")
FIRMS = [
    ("Фокстрот", "вул. Велика Васильківська, 72", "Київ", "0 800 300 353"),
    ("Ельдорадо", "просп. Перемоги, 24", "Київ", "0 800 502 2 55"),
    ("Comfy", "вул. Сумська, 47", "Харків", "0 800 303 505"),
    ("Алло", "просп. Свободи, 28", "Львів", "0 800 300 100"),
    ("Цитрус", "вул. Дерибасівська, 15", "Одеса", "0 800 501 522"),
    ("Мобілочка", "просп. Оболонський, 19", "Київ", "(044) 412-88-00"),
    ("Rozetka", "вул. Кирилівська, 104", "Київ", "0 800 303 344"),
    ("Моя Техніка", "просп. Яворницького, 55", "Дніпро", "0 800 307 777"),
    ("Ябко", "вул. Городоцька, 7", "Львів", "(032) 245-11-20"),
    ("Маркет Зв'язку", "вул. Пушкінська, 9", "Харків", "(057) 714-02-18"),
    ("Стільниковий Світ", "вул. Преображенська, 40", "Одеса", "(048) 785-10-10"),
    ("ТехноМаркет", "вул. Січових Стрільців, 11", "Київ", "(044) 591-33-22"),
]
for i, f in enumerate(FIRMS, 1):
    insert("firma_prod", id=i, name=f[0], adres=f[1], town=f[2], telefon=f[3])

# --------------------------------------------------------------------------
# IMEI prefixes: every model gets its own six digits; about a third are
# stored with 6 characters, the others with 8, so the two never overlap.
section("IMEI prefixes (6 and 8 characters)")
prefix6 = set()
model_prefix = {}  # model id -> (stored prefix, 8-digit TAC for its IMEIs)
for i, name, mid, t in models:
    while True:
        head = "86" if mid in (9, 10, 15, 16, 19, 37, 38, 39, 40) else ("01" if mid == 5 else "35")
        p6 = head + "".join(rnd.choice("0123456789") for _ in range(4))
        if p6 not in prefix6:
            prefix6.add(p6)
            break
    tac = p6 + "".join(rnd.choice("0123456789") for _ in range(2))
    stored = p6 if rnd.random() < 0.33 else tac
    model_prefix[i] = (stored, tac)
for n, (i, name, mid, t) in enumerate(models, 1):
    stored, _ = model_prefix[i]
    insert("imetable", id=n, ime=stored, tovar_cod=i, data=Raw("timestamp '2012-03-01 09:00:00' + " + str(n % 900)),
           pcode="", pcode2="", ichange=0, last_update=Raw("timestamp '2012-03-01 09:00:00' + " + str(n % 900)),
           last_user_name="")


def luhn_digit(digits14):
    total = 0
    for k, ch in enumerate(reversed(digits14)):
        d = int(ch)
        if k % 2 == 0:
            d *= 2
            if d > 9:
                d -= 9
        total += d
    return str((10 - total % 10) % 10)


def imei_of(model_name):
    _, tac = model_prefix[MODEL[model_name]]
    body = tac + "".join(rnd.choice("0123456789") for _ in range(6))
    return body + luhn_digit(body)


# --------------------------------------------------------------------------
section("Complaint texts per manufacturer")
COMMON_COMPLAINTS = ["Не вмикається", "Не заряджається", "Швидко розряджається", "Не працює дисплей",
                     "Розбитий дисплей", "Не чути співрозмовника", "Співрозмовник не чує", "Не бачить SIM-картку",
                     "Немає мережі", "Не працює сенсор", "Зависає", "Самовільно перезавантажується",
                     "Не працює камера", "Не працює Wi-Fi", "Потрапила волога", "Не працює клавіатура",
                     "Не працює динамік дзвінка", "Не працює вібросигнал"]
cc_id = 0
for mid, mname, kn, _, _, _ in MAKERS:
    if mname == "Vertu":
        texts = ["Не вмикається"]  # a manufacturer with exactly one complaint text
    elif mid in (1, 2, 3, 4, 14):
        texts = COMMON_COMPLAINTS
    else:
        texts = COMMON_COMPLAINTS[:6]
    for k, text in enumerate(texts, 1):
        cc_id += 1
        insert("cust_compleint", id=cc_id, caption=text, code=mid * 100 + k, model_cod=mid)

section("Samsung conditions and symptoms (MODEL_COD 14)")
WHEN = [("Постійно", 1), ("Періодично", 2), ("Під час дзвінка", 3), ("Під час заряджання", 4),
        ("Після падіння", 5), ("Після попадання вологи", 6), ("Після оновлення ПЗ", 7), ("На холоді", 8)]
for k, (name, cod) in enumerate(WHEN, 1):
    insert("sams_when", id=k, name=name, cod=cod, model_cod=14)
SIMPT = [("Не вмикається", 11), ("Не заряджається", 12), ("Швидко розряджається", 13), ("Немає зображення", 14),
         ("Не чути співрозмовника", 15), ("Співрозмовника погано чути", 16), ("Не працює мікрофон", 17),
         ("Немає мережі", 18), ("Не бачить SIM-картку", 19), ("Не бачить карту пам'яті", 20),
         ("Не працює сенсор", 21), ("Не працює камера", 22), ("Не працює Bluetooth", 23), ("Не працює Wi-Fi", 24),
         ("Зависає", 25), ("Перезавантажується", 26), ("Розбитий дисплей", 27), ("Не працює вібросигнал", 28)]
for k, (name, cod) in enumerate(SIMPT, 1):
    insert("sams_simpt", id=k, name=name, cod=cod, model_cod=14)
WHEN_COD = dict(WHEN)
SIMPT_COD = dict(SIMPT)

# --------------------------------------------------------------------------
section("Spare parts")
PART_KINDS = [("Дисплейний модуль", 650, 2400), ("Акумулятор", 150, 600), ("Роз'єм живлення", 40, 160),
              ("Динамік", 60, 220), ("Мікрофон", 40, 150), ("Корпус", 250, 900), ("Камера основна", 300, 1100),
              ("Шлейф міжплатний", 80, 300), ("Кнопка живлення", 30, 90), ("Скло сенсорне", 200, 700)]
part_id = 0
part_models = [m for m in models if m[2] in (1, 2, 3, 4, 5, 14, 16)]
rnd.shuffle(part_models)
for i, name, mid, t in sorted(part_models[:40]):
    for kind, lo, hi in PART_KINDS:
        part_id += 1
        pn = {1: "0{:06d}", 14: "GH{:02d}-{:05d}A", 5: "661-{:05d}", 2: "EAX{:08d}", 3: "SJUG{:04d}A",
              4: "1{:06d}", 16: "5600{:06d}"}[mid]
        partnumber = pn.format(rnd.randint(10, 99), rnd.randint(10000, 99999)) if mid == 14 \
            else pn.format(rnd.randint(1000, 999999))
        insert("tovar_detal", id=part_id, partnumber=partnumber, name=f"{kind} {name}", model_cod=mid,
               cina=rnd.randint(lo, hi))

section("Released versions: only this one")
insert("m_program", id=1, version="3.8", reliz="Ривен Портал 3.8")

# --------------------------------------------------------------------------
section("Login history (NEWUSER has none)")
h_id = 0
for uid, login, password, ip, every in ((1, "DEMO", "demo123", "192.168.1.15", 1), (3, "KASA", "kasa123",
                                         "192.168.1.16", 2), (2, "PARTS", "parts123", "192.168.1.17", 5)):
    for d in range(45, -1, -every):
        if d % 7 in (5, 6):  # the point is closed at weekends
            continue
        h_id += 1
        insert("mhistory", id=h_id, login=login, **{"pass": password}, data_in=day(d, "08:5%d" % (d % 10)),
               ip=ip + "/" + str(50000 + h_id), is_ok=1, user_cod=uid)
for d, login, password in ((12, "DEMO", "demo12"), (3, "KASA", "Kasa123"), (1, "BLOCKED", "blocked")):
    h_id += 1
    insert("mhistory", id=h_id, login=login, **{"pass": password}, data_in=day(d, "08:45"),
           ip="192.168.1.15/" + str(50000 + h_id), is_ok=0, user_cod=0)

# --------------------------------------------------------------------------
# Operations. The demo point's intakes cover every stage and every IS_EXECR
# value; the numbers run with the dates, and the other points' intakes take
# numbers in between, as the one generator hands them out.
CUSTOMERS = [
    ("Іваненко Петро Степанович", "067 215 48 93", "м. Київ, вул. Саксаганського, 14, кв. 7"),
    ("Мельничук Ганна Олексіївна", "050 331 20 75", "м. Київ, просп. Перемоги, 41, кв. 112"),
    ("Кравець Олег Дмитрович", "093 618 02 44", "м. Київ, вул. Антоновича, 88"),
    ("Савченко Людмила Іванівна", "066 740 13 58", "м. Бровари, вул. Київська, 231, кв. 45"),
    ("Д'яченко Юрій Васильович", "097 502 77 19", "м. Київ, вул. Межигірська, 3, кв. 18"),
    ("Тимошенко Ірина Миколаївна", "063 125 90 36", "м. Київ, бульв. Лесі Українки, 26, кв. 90"),
    ("Гуменюк Василь Петрович", "068 904 51 22", "м. Ірпінь, вул. Соборна, 112"),
    ("Пономаренко Аліна Сергіївна", "095 433 86 07", "м. Київ, вул. Велика Житомирська, 20, кв. 3"),
    ("Олійник Віктор Іванович", "067 390 64 81", "м. Київ, вул. Богдана Хмельницького, 52, кв. 21"),
    ("Захарченко Марина Олегівна", "050 812 37 60", "м. Вишневе, вул. Святошинська, 9, кв. 14"),
    ("Руденко Тарас Богданович", "073 227 15 49", "м. Київ, вул. Льва Толстого, 31, кв. 5"),
    ("Коваль Софія Андріївна", "098 661 40 03", "м. Київ, просп. Науки, 60, кв. 77"),
]
WORKSIZE = [("Заміна дисплейного модуля\nЗаміна захисного скла", "1450"),
            ("Заміна роз'єму живлення\nЧистка контактів", "350"),
            ("Відновлення плати після попадання вологи", "900"),
            ("Заміна акумулятора", "420")]


def operation(n, days_ago, point, user, model, state=0, execr=0, execv=0, gar=0, out_gar=0, paid=0,
              handed=False, sumav=0, suma=0, suma2=0, pr=0, pr2=0, engineer=0, customer=0, complaint="",
              complect=("Термінал", "АБ"), stan="Потертості на корпусі", notes="", extra=(), samsung=None,
              changed_sum=None, commentr=None, comment2r=None, imei=None, serial=None, data_proplat=None, back=7):
    # Days after the intake: repair starts after 2, is done by back - 2 (at
    # least 5), the device is back at back, issued 2 and handed 3 days later.
    oid = len(operations) + 1
    p = POINT_BY_ID[point]
    acc = [a for a in ACCOUNTS if a[0] == user][0]
    db_cod = {name: cod for _, cod, name in DATABASES}[acc[8]]
    taken = day(days_ago, "%02d:%02d" % (9 + n % 9, (n * 7) % 60))
    imei = imei or imei_of(model)
    serial = serial if serial is not None else ("" if gar == 0 else "R%02dD%07d" % (n % 90, n * 7919 % 10000000))
    cust = CUSTOMERS[customer % len(CUSTOMERS)]
    fields = [("client", cust[0]), ("telefon", cust[1]), ("adres", cust[2]), ("nespravnist", complaint),
              ("pobazanya", "Зберегти дані" if n % 3 == 0 else ""), ("zakinchenya", date_text(14 - days_ago)),
              ("vartist", str(1500 + (n * 370) % 9000)), ("firma", FIRMS[n % len(FIRMS)][0]),
              ("firma_adres", FIRMS[n % len(FIRMS)][1]), ("firma_town", FIRMS[n % len(FIRMS)][2]),
              ("firma_telefon", FIRMS[n % len(FIRMS)][3]), ("mail", ""), ("fax", ""),
              ("when_simpt", "\n".join(samsung) if samsung else ""),
              ("when_simpt_cod", "%d%d" % (WHEN_COD[samsung[0]], SIMPT_COD[samsung[1]]) if samsung else "0"),
              ("cod_www", "%03d" % ((n * 389) % 1000))]
    if changed_sum:
        fields.append(("prychyna_change_sum", changed_sum))
    fields += list(extra)
    note_lines = [l for l in notes.split("\n") if l] + ["RPortal.v3.8"]
    row = dict(
        id=oid, data=taken, data2=None, opercode=1, n_nakl=n, n_nakl2=None, tovar_cod=MODEL[model], ime=imei,
        serial=serial, client_name=p[1], priyom_cod=ACCOUNT_CLIENT[user], priyom_cod2=0, create_data=taken,
        creator_name="region", last_update=None, last_user_name=None, is_gar=gar, suma=suma, suma2=suma2, cahe=0,
        comment=lines(*note_lines), comment2=stan, comment3=lines(*complect), comment4=add_fields(fields),
        is_exec=0, kilkist=0, is_pidpys=0, kurs=1, msn="", datacreate=Raw("timestamp '1980-01-01 00:00:00'"),
        dataprodag=day(days_ago + 200 + n % 300, "12:00"), bg_cod="", ab_cod="", is_proplat=paid,
        out_gar=out_gar, prychyna=pr, prychyna2=pr2, priyom_codr=engineer, is_execr=execr, state=state,
        is_execv=execv, sumav=sumav, viddil_cod=1, ch_count=1, region_user_out=user if handed else 0,
        region_user_in=user, edit_owner=db_cod, owner_list="1" if db_cod == 1 else "1 %d" % db_cod)
    if state >= 1:
        row["datar"] = day(days_ago - 2, "11:30")
        row["imer"] = imei
        if execr == 1:
            row["datar2"] = day(days_ago - max(5, back - 2), "16:10")
        row["commentr"] = commentr if commentr is not None else "Діагностику проведено."
        row["comment2r"] = comment2r if comment2r is not None else ""
    if state == 2:
        row["datav"] = day(days_ago - back, "10:20")
        if execv == 1:
            row["data2v"] = day(days_ago - back - 2, "15:00")
    if handed:
        row["data2v_region"] = day(days_ago - back - 3, "17:05")
        row["commentv"] = "Клієнт претензій не має"
        row["comment2v"] = comment2r or ""
        if changed_sum:
            row["suma_all"] = sumav
    if data_proplat is not None:
        row["data_proplat"] = data_proplat
    operations.append(row)
    return oid


operations = []
E = [e[0] for e in ENGINEERS]
op_by_n = {}


# Days before today of each intake: the demo point's open work lies inside
# the register's default period of 30 days.
DAYS = {1001: 28, 1002: 27, 1003: 26, 1004: 25, 1005: 24, 1006: 24, 1007: 23, 1008: 22, 1009: 22,
        1010: 21, 1011: 19, 1012: 19, 1013: 18, 1014: 17, 1015: 17, 1016: 16, 1017: 15, 1018: 15, 1019: 14,
        1020: 13, 1021: 13, 1022: 12, 1023: 11, 1024: 11, 1025: 10, 1026: 9, 1027: 9, 1028: 8, 1029: 8, 1030: 7,
        1031: 7, 1032: 6, 1033: 5, 1034: 5, 1035: 4, 1036: 3, 1037: 3, 1038: 2, 1039: 1, 1040: 1, 1041: 0,
        1042: 0, 1043: 0}


def op(n, *args, **kw):
    op_by_n[n] = operation(n, DAYS[n], *args, **kw)


# The oldest orders have come back and are at the issue stage; their scanned
# repair documents are on the documents server (1001_1.jpg ...).
# The IMEIs of 1001, 1002, 1004 and 1010 are printed on their scanned documents.
op(1001, 1, 1, "Samsung GT-I9300 Galaxy S III", imei="354267136553697", state=2, execr=1, execv=1, paid=1, handed=True, sumav=1450,
   suma=1450, pr=REASON["Заміна дисплейного модуля"], engineer=E[0], customer=0, complaint="Розбитий дисплей",
   stan="Розбите скло дисплея, подряпини на корпусі", commentr="Пошкоджено дисплейний модуль.",
   comment2r="Замінено дисплейний модуль GH97-13630A.", samsung=("Після падіння", "Розбитий дисплей"), back=13)
op(1002, 1, 1, "Nokia 6300", imei="353716162786036", state=2, execr=1, execv=1, gar=2, handed=True, pr=REASON["Заміна акумулятора"],
   engineer=E[1], customer=1, complaint="Швидко розряджається", stan="Без зовнішніх пошкоджень", back=12,
   commentr="Акумулятор втратив ємність.", comment2r="Замінено акумулятор BL-4C за гарантією.")
op(1004, 1, 1, "Apple iPhone 4S", imei="011880231134539", state=2, execr=1, execv=1, sumav=420, suma=420,
   pr=REASON["Заміна роз'єму живлення"], engineer=E[2], customer=2, complaint="Не заряджається",
   commentr="Окислення роз'єму живлення.", comment2r="Замінено роз'єм живлення, чистка плати.", back=10)
op(1005, 1, 3, "LG KP500 Cookie", state=2, execr=1, execv=1, gar=3, pr=REASON["Прошивка програмного забезпечення"],
   engineer=E[3], customer=3, complaint="Зависає", stan="Новий, у плівці", back=12,
   commentr="Збій програмного забезпечення.", comment2r="Оновлено програмне забезпечення.")
op(1006, 1, 3, "Nokia 1100", state=2, execr=1, execv=1, paid=1, handed=True, sumav=150, suma=150,
   pr=REASON["Заміна мікрофона"], engineer=E[5], customer=4, complaint="Співрозмовник не чує",
   commentr="Несправний мікрофон.", comment2r="Замінено мікрофон.", back=13)
op(1007, 1, 1, "SonyEricsson K750i", state=2, execr=1, execv=1, paid=1, handed=True, sumav=300, suma=350,
   pr=REASON["Заміна динаміка"], engineer=E[0], customer=4, complaint="Не чути співрозмовника",
   changed_sum="Демченко Ольга Іванівна: постійний клієнт, знижка 50 грн",
   commentr="Несправний динамік дзвінка.", comment2r="Замінено динамік дзвінка.", back=12)
op(1008, 1, 1, "Motorola RAZR V3", state=2, execr=1, execv=0, sumav=250, suma=250,
   pr=REASON["Заміна клавіатури"], engineer=E[4], customer=5, complaint="Не працює клавіатура",
   commentr="Зношена плівка клавіатури.", comment2r="Замінено клавіатурний модуль.", back=10)
op(1010, 1, 1, "Samsung SGH-E250", imei="353672031483752", state=2, execr=1, execv=1, gar=2, out_gar=1, sumav=900, suma=900,
   pr2=REASON["Сліди попадання вологи"], pr=REASON["Чистка після попадання вологи"], engineer=E[1], customer=6,
   complaint="Потрапила волога", stan="Сліди окислення під акумулятором", back=10,
   commentr="Виявлено сліди попадання вологи, знято з гарантії.", comment2r="Чистка плати після попадання вологи.",
   samsung=("Після попадання вологи", "Не вмикається"))
# In repair: every repair status.
op(1011, 1, 1, "Nokia N95", state=1, execr=4, engineer=E[2], customer=7, complaint="Не працює камера",
   commentr="Несправний модуль камери, замовлено деталь.")
op(1013, 1, 1, "HTC Desire", state=1, execr=5, engineer=E[3], customer=8, complaint="Не працює сенсор",
   commentr="Несправне сенсорне скло.")
op(1014, 1, 1, "Samsung GT-S5230 Star", state=1, execr=2, engineer=E[0], customer=9,
   complaint="Розбитий дисплей", commentr="Потрібна заміна дисплейного модуля.",
   extra=(("worksize", WORKSIZE[0][0]), ("worksize_cina", WORKSIZE[0][1])),
   samsung=("Після падіння", "Розбитий дисплей"))
op(1016, 1, 3, "Lenovo A319", state=1, execr=2, engineer=E[4], customer=10, complaint="Не заряджається",
   commentr="Потрібна заміна роз'єму живлення.",
   extra=(("worksize", WORKSIZE[1][0]), ("worksize_cina", WORKSIZE[1][1])))
op(1017, 1, 1, "Apple iPhone 5", state=1, execr=3, engineer=E[5], customer=11, complaint="Потрапила волога",
   commentr=lines("Потрібне відновлення плати.",
                  Raw("'Демченко Ольга Іванівна: ПОГОДЖЕНО 1080 грн. /' || " + date_text(-13).sql + " || ' 11:40:12/'")),
   extra=(("worksize", WORKSIZE[2][0]), ("worksize_cina", WORKSIZE[2][1])))
op(1019, 1, 1, "Nokia 5800 XpressMusic", state=1, execr=1, gar=2, pr=REASON["Заміна акумулятора"],
   engineer=E[1], customer=0, complaint="Швидко розряджається", commentr="Акумулятор втратив ємність.",
   comment2r="Замінено акумулятор.")
op(1020, 1, 1, "Xiaomi Redmi Note 4X", state=1, execr=0, engineer=E[2], customer=1,
   complaint="Самовільно перезавантажується")
op(1022, 1, 1, "Samsung GT-I9100 Galaxy S II", state=1, execr=5, gar=1, engineer=E[3], customer=2,
   complaint="Не бачить SIM-картку", commentr="Несправний тримач SIM-картки.",
   samsung=("Постійно", "Не бачить SIM-картку"))
op(1023, 1, 3, "Motorola Moto G XT1032", state=1, execr=4, gar=3, engineer=E[4], customer=3,
   complaint="Немає мережі", commentr="Несправний антенний модуль, очікуємо деталь.")
op(1025, 1, 1, "Samsung SM-A500H Galaxy A5", state=1, execr=2, engineer=E[5], customer=4,
   complaint="Не працює динамік дзвінка", commentr="Потрібна заміна акумулятора та динаміка.",
   extra=(("worksize", WORKSIZE[3][0]), ("worksize_cina", WORKSIZE[3][1])),
   samsung=("Періодично", "Не чути співрозмовника"))
# A repeat repair of 1001's device, still at intake: its notes carry the history.
op(1026, 1, 1, "Samsung GT-I9300 Galaxy S III", state=0, customer=0, complaint="Не працює сенсор",
   imei=operations[op_by_n[1001] - 1]["ime"], notes="1001 " + ENGINEERS[0][1],
   samsung=("Постійно", "Не працює сенсор"))
# At intake (diagnostics): the newest orders.
for n, user, model, gar, cust, complaint in [
        (1028, 1, "Nokia Lumia 920", 0, 5, "Не вмикається"),
        (1029, 3, "Huawei P8 Lite", 2, 6, "Не працює Wi-Fi"),
        (1031, 1, "Samsung SGH-E250", 3, 7, "Не працює вібросигнал"),
        (1032, 1, "Apple iPhone 6", 0, 8, "Розбитий дисплей"),
        (1034, 3, "LG G2 D802", 2, 9, "Не чути співрозмовника"),
        (1035, 1, "Sony Xperia Z1", 0, 10, "Не працює камера"),
        (1037, 1, "Nokia 3310", 0, 11, "Не працює клавіатура"),
        (1038, 1, "Meizu M3 Note", 2, 0, "Швидко розряджається"),
        (1040, 3, "ZTE Blade A510", 0, 1, "Не бачить SIM-картку"),
        (1041, 1, "Samsung SM-G900F Galaxy S5", 2, 2, "Не заряджається"),
        (1043, 1, "Alcatel One Touch 991", 0, 3, "Співрозмовник не чує")]:
    op(n, 1, user, model, gar=gar, customer=cust, complaint=complaint,
       samsung=("Під час заряджання", "Не заряджається") if model.startswith("Samsung SM-G900F") else None)
# Other points' intakes, between the demo point's numbers.
for n, point, user, model, state, execr in [
        (1003, 2, 6, "Nokia E72", 2, 1),
        (1009, 4, 8, "LG GD510 Pop", 1, 5), (1012, 5, 9, "Apple iPhone 4", 1, 2),
        (1015, 6, 10, "Fly DS103D", 0, 0), (1018, 2, 6, "Samsung GT-E1200", 1, 4),
        (1021, 3, 7, "Huawei Ascend G300", 0, 0), (1024, 4, 8, "Nokia Asha 302", 1, 0),
        (1027, 2, 6, "SonyEricsson W810i", 2, 1), (1030, 5, 9, "Lenovo P780", 0, 0),
        (1033, 6, 10, "HTC One X", 1, 3), (1036, 2, 6, "Samsung GT-N7100 Galaxy Note II", 0, 0),
        (1039, 3, 7, "Xiaomi Mi A1", 0, 0), (1042, 4, 8, "Prestigio MultiPhone 5453 DUO", 0, 0)]:
    op(n, point, user, model, state=state, execr=execr, execv=1 if state == 2 else 0, customer=n % 12,
       complaint=COMMON_COMPLAINTS[n % len(COMMON_COMPLAINTS)], engineer=E[n % 6] if state else 0,
       extra=(("worksize", WORKSIZE[1][0]), ("worksize_cina", WORKSIZE[1][1])) if execr == 2 else ())

# Lists: the point's shipment lists (OPTYPE 1) and financial reports (OPTYPE 3),
# IS_EXECR 1, made by a user of the point; the service centre's invoices
# (REGION_USER_IN 0), which bring the repaired devices back. Invoices are
# shipment lists too (OPTYPE 1), so the point can confirm their receipt and
# then issue the devices; one older invoice of type 0, already confirmed,
# keeps that type in the data. Every device back from repair is on exactly
# one invoice, which the issue window looks for.
lists = []


def make_list(n, days_ago, point, user, optype, orders, confirmed, proplat_days_ago=None):
    p = POINT_BY_ID[point]
    oid = len(operations) + 1
    made = day(days_ago, "17:30")
    by_point = user is not None
    acc = [a for a in ACCOUNTS if a[0] == user][0] if by_point else None
    db_cod = {name: cod for _, cod, name in DATABASES}[acc[8]] if by_point else 1
    # A point's shipment list goes out before the repair, when no amount is known yet.
    def price(o):
        return 0 if optype == 1 and by_point else operations[op_by_n[o] - 1]["sumav"]
    total = sum(price(o) for o in orders)
    row = dict(id=oid, relcod=0, data=made, opercode=6, n_nakl=n, tovar_cod=0, ime="", serial="",
               client_name=p[1], priyom_cod=ACCOUNT_CLIENT[user] if by_point else SERVICE_CENTRE, priyom_cod2=0,
               create_data=made, creator_name="region" if by_point else "SERVICE", is_gar=0, suma=total, suma2=0,
               cahe=0, comment="", comment2="", comment3="", comment4="", kurs=0, msn="", datacreate=made,
               dataprodag=made, is_execr=1 if by_point else 0, state=0, is_execv=1 if confirmed else 0,
               sumav=0, viddil_cod=1, ch_count=1, ichange=None, region_user_out=0,
               region_user_in=user if by_point else 0, optype=optype,
               owner_list="1" if db_cod == 1 else "1 %d" % db_cod, edit_owner=db_cod)
    if proplat_days_ago is not None:
        row["data_proplat"] = day(proplat_days_ago, "12:00")
    operations.append(row)
    for o in orders:
        src = operations[op_by_n[o] - 1]
        lists.append(dict(tovar_name=[m[1] for m in models if m[0] == src["tovar_cod"]][0], od_vym="шт.", kilkist=1,
                          cina=price(o), n_nakl=o, relcod=oid, tovar_cod=0, ime=None, comment=None,
                          create_data=made, creator_name="region" if by_point else "SERVICE", last_update=None,
                          last_user_name=None, data=made))


SC = None  # made by the service centre: an invoice
LISTS = [
    # days ago, point, user, type, orders, receipt confirmed, paid days ago
    (24, 2, 6, 1, [1003], True, None),
    (23, 1, 1, 1, [1001, 1002, 1004, 1005, 1006], True, None),
    (19, 2, SC, 1, [1003], True, None),
    (17, 1, 1, 1, [1007, 1008, 1010, 1011, 1013], True, None),
    (15, 1, SC, 1, [1001, 1002], True, None),
    (14, 1, SC, 0, [1004], True, None),
    (12, 1, SC, 1, [1005, 1008], False, None),
    (11, 1, SC, 1, [1006, 1007, 1010], True, None),
    (9, 1, 1, 1, [1014, 1016, 1017, 1019, 1020, 1022, 1023, 1025], False, None),
    (6, 1, 1, 3, [1001, 1007], True, 4),
    (3, 1, 3, 3, [1006], False, None),
    (2, 2, SC, 1, [1027], False, None),
]
# One generator numbers them all, in the order they were made.
for n, (days_ago, point, user, optype, orders, confirmed, paid) in enumerate(LISTS, 1000001):
    make_list(n, days_ago, point, user, optype, orders, confirmed, paid)

section("Operations: intakes (OPERCODE 1) and lists (OPERCODE 6)")
for row in sorted(operations, key=lambda r: r["id"]):
    insert("operate", **row)

section("Lines of the lists")
for k, line in enumerate(lists, 1):
    insert("rahunok_detal", id=k, **line)

out.append("")
out.append("execute procedure sync_generators;")
out.append("commit;")
out.append("execute procedure refresh_statistics;")

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "data.sql"), "w", encoding="utf-8", newline="\n") as f:
    f.write("-- Demo data of one service network, written by make_data.py beside this file;\n")
    f.write("-- change that script and run it again rather than editing this file.\n")
    f.write("\n".join(out))
    f.write("\n")
