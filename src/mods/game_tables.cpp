#include "mods/game_tables.h"

#include "formats/names.h"
#include "mods/definitions.h"

namespace mods {

const std::array<std::string_view, 11> game_missile_names = {
    "vovivoru", "raptor", "havoc", "jack_hammer", "bandit", "vagabond", "solomon", "imp", "hawk", "torpedo", "fuel_pod"};
// Missile 0's other spelling, which mods' files written for it keep using.
constexpr std::string_view missile_0_other_name = "screamer";

const std::array<std::string_view, 15> game_gun_names = {
    "laser_cannon",   "pulse_cannon",   "messon_blaster",         "proton_cannon",  "gattling_lasers",
    "tachyon_cannon", "neutron_particle_gun", "collapser_guns", "gattling_plasma_cannon", "vulcan_battery",
    "nova_cannon",    "turret_flak",    "turret_lasers",          "allied_huge_gun", "coalition_huge_gun"};

const std::array<std::string_view, 256> game_ship_type_names = {
    "predator", "naginata", "grendel", "crusader", "coyote", "mirage", "tempest", "patriot", "wolverine",
    "reaper", "shroud", "phoenix", "corvell", "zeruvu", "alsace", "kestrel", "falco", "victorious",
    "endeavour", "mitchell", "bremen", "arc_ship", "ulysses", "sai", "nanny", "galahad", "hades", "mule",
    "lonestar", "limpet_car", "prowler", "ripper", "lueneburg", "mammoth", "intruder", "sentry", "goodwill",
    "stork", "sky_hawk", "haidar", "karak", "salin", "azan", "sabre", "lagg", "kamov", "saracen",
    "salamander", "scimitar", "basilisk", "kossac", "yao", "ramases", "kozlov", "morzov", "badanov", "pukov",
    "xia", "riza", "cyclops", "kurgan", "sharov", "gurevich", "berijev", "kirov", "loki", "kalan_shuttle",
    "saladin", "darkreign", "stalag", "antanov", "kronstadt", "boridin", "troop_car", "torpedo",
    "ulysses_back", "ulysses_fin", "escape_pod", "debris", "debris_1", "debris_2", "debris_3", "debris_4",
    "debris_5", "debris_6", "debris_7", "debris_8", "debris_9", "crewman", "crewman_1", "crewman_2",
    "crewman_3", "russian_torpedo", "mammoth_back", "baxter", "neptune_hi", "triton_hi", "uranus_hi",
    "saturn_hi", "titan_hi", "jupiter_hi", "europa_hi", "ganymede_hi", "io_hi", "calisto_hi", "venus_hi",
    "earth", "kronstadt_wreck", "planet_placeholder_4", "proto_gate", "advanced_gate", "proximity_mine",
    "black_box", "satellite", "mammoth_wreck_front", "mammoth_wreck_back", "proto_gate_panel",
    "badanov_wreck_back", "badanov_wreck_front", "kurgan_wreck", "krasnaya", "asteroid_1", "asteroid_2",
    "asteroid_3", "asteroid_4", "asteroid_5", "asteroid_6", "asteroid_7", "research_station", "latov",
    "gurevich_wreck_back", "training_hoop", "czar_docked", "turret_asteroid_1", "turret_asteroid_2",
    "turret_asteroid_3", "turret_asteroid_4", "turret_asteroid_5", "turret_asteroid_6", "turret_asteroid_7",
    "powerup_random", "dm_beacon_gate", "dm_beacon", "pukov_wreck_back", "other_escape_pod", "cargo_pod",
    "other_cargo_pod", "grazer_gun_sat", "archer_missile_sat", "kafelnikof", "corvell_wreck_back",
    "stalag_doors", "stalag_duct_cover", "yakob_shuttle", "krasny", "varyag", "other_ramases", "fort_carter",
    "koenig", "washington", "other_mitchell", "ufelsky", "kresta", "krasnaya_left_arm", "krasnaya_right_arm",
    "rogue_base", "kronstadt_arm", "boridin_gun_dome", "boridin_breakaway", "darkreign_wreck_hat",
    "zeruvu_wreck_back", "maintenance_droid", "maintenance_astronaut", "rogue_base_wreck_top", "tank",
    "training_target", "zakov", "shell", "rock_chunk", "rock_chunk_tiny_1", "rock_chunk_tiny_2",
    "rock_chunk_tiny_3", "rock_chunk_tiny_4", "latov_wreck_1", "latov_wreck_2", "czar", "zakov_wreck_back",
    "sharov_wreck_back", "limpet_pod", "stalag_wreck_1", "stalag_wreck_2", "saladin_wreck", "gegarin",
    "krelov", "kiev", "kiev_wreck_back", "baxter_wreck_top", "victorious_wreck_front", "mitchell_wreck_back",
    "fort_bear", "fort_sherman", "neptune_lo", "triton_lo", "uranus_lo", "saturn_lo", "titan_lo",
    "jupiter_lo", "europa_lo", "ganymede_lo", "io_lo", "calisto_lo", "venus_lo", "zeruvu_hangar",
    "zeruvu_landing_bay", "corvell_hangar", "comms_relay", "saladin_link", "varyag_wreck_front", "churchill",
    "bokov", "bulatov", "shinnik", "kovtun", "late_escape_pod", "other_late_escape_pod", "fuel_pod",
    "yevstafiy", "mammoth_gulliver", "mammoth_santa_maria", "mammoth_rosario", "mammoth_larsons_pride",
    "mammoth_brittania", "mammoth_sierra_madre", "mammoth_mayan_gold", "mammoth_dawn_chorus",
    "mammoth_calysto", "mammoth_sundown", "mammoth_krenna", "mammoth_seabound", "mammoth_crimson_sky",
    "asteroid_with_hole_1", "asteroid_with_hole_2", "asteroid_with_hole_3", "asteroid_with_hole_4",
    "t_predator", "t_naginata", "t_grendel", "t_crusader", "t_coyote", "t_mirage", "t_tempest", "t_patriot",
    "t_wolverine", "t_reaper", "t_shroud", "t_phoenix",
};

const std::array<MarkerType, 8> marker_types = {{{"sun_marker", 988},
                                                 {"nebula_marker", 989},
                                                 {"dm_sphere_centre", 991},
                                                 {"beacon_marker", 992},
                                                 {"spawn_player", 993},
                                                 {"spawn_powerup", 994},
                                                 {"marker", 1000},
                                                 {"stand_in", 1001}}};

const std::array<GameFaceRecord, 194> game_face_records = {{
    {"45TigersWL_Bandit", "45TigersWL_Bandit_L", "45TigersWL_Bandit_d", 33},
    {"45TigersWL_Diceman", "45TigersWL_Diceman_L", "45TigersWL_Diceman_D", 37},
    {"45Tigers_Moose", "45Tigers_Moose_L", "45Tigers_Moose_D", 131},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 101},
    {"45Volntrs_Moose", "45Volntrs_Moose_L", "45Volntrs_Moose_d", 131},
    {"45Volntrs_Plt", "45Volntrs_Plt_L", "45Volntrs_Plt_d", 99},
    {"45VolntrWL_Bandit", "45VolntrWL_Bandit_L", "45VolntrWL_Bandit_d", 33},
    {"45VolntrWL_Viper", "45VolntrWL_Viper_L", "45VolntrWL_Viper_D", 29},
    {"51st_Plt", "45Tigers_Plt_L", "51st_Plt_d", 115},
    {"BGUARDP", "45Tigers_Plt_L", "BGUARDD", 87},
    {"BlacksunWL_Plt", "45Tigers_Plt_L", "BlacksunWL_Plt_D", 75},
    {"Blacksun_Plt", "45Tigers_Plt_L", "Blacksun_Plt_D", 75},
    {"Blades_Plt", "Blades_Plt_L", "Blades_Plt_d", 117},
    {"BlckEgleWL_Plt", "45Tigers_Plt_L", "BlckEgleWL_Plt_D", 84},
    {"BlckEgle_Plt", "45Tigers_Plt_L", "BlckEgle_Plt_D", 83},
    {"BlckGrdIP_Plt", "45Tigers_Plt_L", "BlckGrdIP_Plt_D", 91},
    {"BlckGrdNP_Plt", "45Tigers_Plt_L", "BlckGrdNP_Plt_D", 92},
    {"BLKACE", "45Tigers_Plt_L", "BlkAces_Plt_d", 127},
    {"Bremen_Brdge_Off", "45Tigers_Plt_L", "Bremen_Brdge_Off_D", 68},
    {"BUCC", "45Tigers_Plt_L", "BUCCDETH", 113},
    {"Cat_Foster", "45Tigers_Plt_L", "45Tigers_Plt_D", 666},
    {"COB", "45Tigers_Plt_L", "Cobra_Plt_D", 667},
    {"Couger_Plt", "Couger_Plt_L", "CCouger_Plt_D", 111},
    {"C_comms_off1", "45Tigers_Plt_L", "C_comms_off1_death", 71},
    {"C_Fhtr_01", "45Tigers_Plt_L", "C_Fhtr_01_D", 668},
    {"C_Scientist", "45Tigers_Plt_L", "C_Scientist_D", 669},
    {"Endevr_Brdge_Off", "45Tigers_Plt_L", "45Tigers_Plt_D", 68},
    {"Enq_CorBridge", "45Tigers_Plt_L", "Enq_CorBridge_D", 136},
    {"Enq_YamBridge", "45Tigers_Plt_L", "45Tigers_Plt_D", 136},
    {"Raredeza_Cockpit", "Raredeza_Cockpit_L", "Raredeza_Cockpit_D", 136},
    {"FOSTDED", "45Tigers_Plt_L", "45Tigers_Plt_D", 47},
    {"FrtBear_Comms", "45Tigers_Plt_L", "FrtBear_Comms_D", 71},
    {"FrtBxtr_Comms", "45Tigers_Plt_L", "FrtBxtr_Comms_D", 71},
    {"frtcrtr_comms", "45Tigers_Plt_L", "frtcrtr_comms_death", 71},
    {"frtshrmn_comms", "45Tigers_Plt_L", "45Tigers_Plt_D", 71},
    {"GAMMADEA", "45Tigers_Plt_L", "45Tigers_Plt_D", 47},
    {"Gamma_Ldr", "Gamma_Ldr_L", "GAMMADEA", 301},
    {"GoldWarr_Plt", "45Tigers_Plt_L", "GoldWarr_Plt_D", 76},
    {"HellcatWL", "45Tigers_Plt_L", "HellcatWL_d", 110},
    {"Hellcat_Plt", "45Tigers_Plt_L", "Hellcat_Plt_d", 109},
    {"Hornet_Plt", "45Tigers_Plt_L", "Hornet_Plt_D", 129},
    {"JAckelWL_Plt", "JackelWL_Plt_L", "JackelWL_Plt_d", 106},
    {"Jackel_Plt", "45Tigers_Plt_L", "Jackel_Plt_D", 105},
    {"Jaguar_Plt", "45Tigers_Plt_L", "Jaguar_Plt_D", 121},
    {"KestrlCmmnd_Comms", "45Tigers_Plt_L", "KestrlCmmnd_Comms_D", 71},
    {"Koenig_Brdge_off", "45Tigers_Plt_L", "45Tigers_Plt_D", 68},
    {"Kstrl_Brge_Off", "45Tigers_Plt_L", "45Tigers_Plt_D", 68},
    {"kurgen_pil", "45Tigers_Plt_L", "C_Kurgen_Plt_D", 670},
    {"Lonestar_Plt", "Lonestar_Plt_L", "Lonestar_Plt_D", 165},
    {"Mauler_Plt", "45Tigers_Plt_L", "Mauler_Plt_D", 119},
    {"ROVORONO", "MCGALOOK", "MCGDEATH", 140},
    {"Mitchel_Brdge_Off", "45Tigers_Plt_L", "Mtchel_Brdge_Off_D", 68},
    {"Nanny_Ldr", "Nanny_Ldr_L", "Nanny_Ldr_D", 164},
    {"PirateWL_Plt", "PirateWL_Plt_L", "PirateWL_Plt_D", 104},
    {"Pirate_Plt", "45Tigers_Plt_L", "Pirate_Plt_D", 103},
    {"Prowler_Plt", "45Tigers_Plt_L", "Prowler_Plt_D", 98},
    {"Pukov_Cap", "45Tigers_Plt_L", "Pukov_Cap_D", 672},
    {"PumaWL_Plt", "PumaWL_Plt_L", "PumaWL_Plt_D", 673},
    {"Puma_Plt", "45Tigers_Plt_L", "Puma_Plt_D", 114},
    {"Raven_Plt", "45Tigers_Plt_L", "Raven_Plt_D", 85},
    {"Cor_Brdge_Off", "45Tigers_Plt_L", "Cor_Brdge_Off_D", 68},
    {"Ripper_Plt", "45Tigers_Plt_L", "Ripper_Plt_D", 674},
    {"RoninWL_Plt", "RoninWL_Plt_L", "RoninWL_Plt_D", 30},
    {"Ronin_Plt", "45Tigers_Plt_L", "Ronin_Plt_D", 108},
    {"RUSSBOMB", "45Tigers_Plt_L", "C_TorpWL_Plt_D", 675},
    {"SabreWL_plt_", "45Tigers_Plt_L", "SabreWL_Plt_D", 82},
    {"Sabre_Plt", "45Tigers_Plt_L", "Sabre_Plt_D", 81},
    {"Saracen_Plt", "45Tigers_Plt_L", "Saracen_Plt_D", 78},
    {"ScorpionWL_Plt", "45Tigers_Plt_L", "ScorpionWL_Plt_D", 80},
    {"Scorpion_Plt", "45Tigers_Plt_L", "Scorpion_Plt_D", 79},
    {"sladin_cap_normal", "45Tigers_Plt_L", "Saladin_Cap_D", 89},
    {"Stahl_BrdShip", "45Tigers_Plt_L", "45Tigers_Plt_D", 133},
    {"Stahl_Marines", "45Tigers_Plt_L", "45Tigers_Plt_D", 132},
    {"Stiener_Ejected", "45Tigers_Plt_L", "Stiener_Ejected_D", 135},
    {"Stinger_Plt", "45Tigers_Plt_L", "Stinger_Plt_D", 125},
    {"Stork_Plt", "45Tigers_Plt_L", "Stork_Plt_D", 676},
    {"Ullys_Capt", "45Tigers_Plt_L", "Ullys_Capt_Panic", 236},
    {"ullys_capt_panic", "45Tigers_Plt_L", "ullys_capt_panic", 236},
    {"VampireWL_Stiener", "VampireWL_Stiener_L", "VampireWL_Stiener_D", 135},
    {"Vampire_Plt", "45Tigers_Plt_L", "Vampire_Plt_D", 107},
    {"Varygag_Capt", "45Tigers_Plt_L", "Varygag_Capt_D", 88},
    {"Victorious_Brdge_Off", "45Tigers_Plt_L", "Victorious_Brdge_Off_D", 68},
    {"VirtFlt_Ins", "45Tigers_Plt_L", "45Tigers_Plt_D", 256},
    {"Washngtn_Brdge_Off", "45Tigers_Plt_L", "45Tigers_Plt_D", 68},
    {"Yam_Brdge_Off", "45Tigers_Plt_L", "Yam_Brdge_Off_D", 68},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 32},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 34},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 35},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 36},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 38},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 39},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 40},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 41},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 42},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 43},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 44},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 45},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 46},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 47},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 48},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 49},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 50},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 51},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 52},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 53},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 54},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 55},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 56},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 57},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 58},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 59},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 60},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 61},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 62},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 63},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 64},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 65},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 66},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 67},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 677},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 37},
    {"Capt_Mukai", "45Tigers_Plt_L", "Capt_Mukai_D", 681},
    {"Cat_foster_prwlr", "45Tigers_Plt_L", "45Tigers_Plt_D", 666},
    {"C_TorpWL_Plt", "45Tigers_Plt_L", "C_TorpWL_Plt_D", 682},
    {"Gen_Reese_Pod", "45Tigers_Plt_L", "Gen_Reese_Pod_D", 1262},
    {"Kulov_Borodin", "45Tigers_Plt_L", "Kulov_Borodin_D", 90},
    {"Kulov_Pod", "45Tigers_Plt_L", "Kulov_Pod_D", 683},
    {"Mammoth_Plt_01", "45Tigers_Plt_L", "Mammoth_Plt_01_D", 684},
    {"Mammoth_Plt_02", "45Tigers_Plt_L", "Mammoth_Plt_02_D", 684},
    {"Mammoth_Plt_03", "45Tigers_Plt_L", "Mammoth_Plt_03_d", 684},
    {"Mammoth_Plt_04", "45Tigers_Plt_L", "Mammoth_Plt_04_D", 684},
    {"SaracenWL_Plt", "45Tigers_Plt_L", "SaracenWL_Plt_D", 685},
    {"Stahl_RippShip", "Stahl_RippShip_L", "Stahl_RippShip_D", 686},
    {"goldwarrwl_plt", "45Tigers_Plt", "goldwarrwl_plt_d", 77},
    {"hornetwl_plt", "hornetwl_plt_l", "hornetwl_plt_d", 976},
    {"mammoth_plt_05", "45Tigers_Plt", "mammoth_plt_05_d", 684},
    {"mammoth_plt_06", "45Tigers_Plt", "mammoth_plt_06_d", 684},
    {"mammoth_plt_07", "45Tigers_Plt", "mammoth_plt_07_d", 684},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1277},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1278},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1279},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1280},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1281},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1282},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1283},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1284},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1285},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1287},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1288},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1289},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1290},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1291},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1292},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1293},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1294},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1295},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1296},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1297},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1298},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1299},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1300},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1301},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1302},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1303},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1304},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1305},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1306},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1307},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1308},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1309},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1310},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1311},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 33},
    {"mammoth_plt_01", "45Tigers_Plt_L", "mammoth_plt_01_D", 1121},
    {"mammoth_plt_03", "45Tigers_Plt_L", "mammoth_plt_03_D", 1122},
    {"mammoth_plt_02", "45Tigers_Plt_L", "mammoth_plt_02_D", 1123},
    {"mammoth_plt_05", "45Tigers_Plt_L", "mammoth_plt_05_D", 1124},
    {"mammoth_plt_07", "45Tigers_Plt_L", "mammoth_plt_07_D", 1125},
    {"mammoth_plt_06", "45Tigers_Plt_L", "mammoth_plt_06_D", 1126},
    {"mammoth_plt_01", "45Tigers_Plt_L", "mammoth_plt_01_D", 1127},
    {"mammoth_plt_02", "45Tigers_Plt_L", "mammoth_plt_02_D", 1128},
    {"mammoth_plt_07", "45Tigers_Plt_L", "mammoth_plt_07_D", 1129},
    {"mammoth_plt_05", "45Tigers_Plt_L", "mammoth_plt_05_D", 1130},
    {"mammoth_plt_01", "45Tigers_Plt_L", "mammoth_plt_01_D", 1131},
    {"45Tigers_Plt", "45Tigers_Plt_L", "45Tigers_Plt_D", 1286},
    {"COB", "45Tigers_Plt_L", "Cobra_Plt_D", 667},
    {"MarauderWL_Plt", "45Tigers_Plt_L", "MarauderWL_Plt_d", 124},
    {"Marauders_Plt", "45Tigers_Plt_L", "Marauders_Plt_D", 123},
    {"Marine_Leader", "45Tigers_Plt_L", "Marauders_Plt_D", 1366},
    {"Marine_Combat", "45Tigers_Plt_L", "Marauders_Plt_D", 137},
    {"JaguarWL_Plt", "45Tigers_Plt_L", "JaguarWL_Plt_D", 122},
    {"BuccnrsWL_Plt", "45Tigers_Plt_L", "BUCCDETH", 1367},
    {"Pukov_Cap", "45Tigers_Plt_L", "Pukov_Cap_D", 1261},
    {"Mammoth_Plt_01", "45Tigers_Plt_L", "Mammoth_Plt_01_D", 1450},
}};

namespace {

// A whole number with a "-" only before zero; numbers that can't be one give none and
// `is_number` false.
std::optional<std::int64_t> valueNumber(std::string_view text, bool& is_number) {
    const std::optional<std::int64_t> n = parseWholeNumber(text);
    is_number = n.has_value() && *n >= 0;
    return is_number ? n : std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> parseGameMissileType(std::string_view text) {
    text = detail::trimBlanks(text);
    bool is_number = false;
    if (const auto n = valueNumber(text, is_number); is_number)
        return *n < 11 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*n)) : std::nullopt;
    if (formats::equalsIgnoringAsciiCase(text, missile_0_other_name)) return std::uint16_t{0};
    for (std::size_t i = 0; i < game_missile_names.size(); ++i)
        if (formats::equalsIgnoringAsciiCase(text, game_missile_names[i])) return static_cast<std::uint16_t>(i);
    return std::nullopt;
}

std::optional<std::uint8_t> parseGameGunType(std::string_view text) {
    text = detail::trimBlanks(text);
    bool is_number = false;
    if (const auto n = valueNumber(text, is_number); is_number)
        return *n >= 1 && *n <= 15 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*n - 1)) : std::nullopt;
    for (std::size_t i = 0; i < game_gun_names.size(); ++i)
        if (formats::equalsIgnoringAsciiCase(text, game_gun_names[i])) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::optional<std::uint32_t> modelTypeByName(std::string_view text) {
    text = detail::trimBlanks(text);
    bool is_number = false;
    if (const auto n = valueNumber(text, is_number); is_number)
        return *n < 256 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*n)) : std::nullopt;
    for (std::size_t i = 0; i < game_ship_type_names.size(); ++i)
        if (formats::equalsIgnoringAsciiCase(text, game_ship_type_names[i])) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

bool gameShipTypeHasModel(std::uint32_t type) {
    constexpr std::uint32_t without_model[] = {14, 16, 21, 27, 34, 35, 36, 38, 47, 51, 57, 192, 193};
    if (type >= 256) return false;
    for (const std::uint32_t t : without_model)
        if (t == type) return false;
    return true;
}

bool playerFliesShipType(std::uint32_t type) { return type < 12 || (type >= 244 && type < 256); }

}  // namespace mods
