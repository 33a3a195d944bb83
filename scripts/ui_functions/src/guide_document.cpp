#include "ui_functions/guide_document.h"

#include <QStringList>

namespace guide_document {

namespace {

QString pic(const QString& path) { return "<img src=\"" + path + "\" alt=\"Not Found " + path + "\">"; }

// A list whose items each end with a line break.
QString list(const char* tag, const QStringList& items, bool break_after_items = true) {
    QString s = QString("<") + tag + ">";
    for (const QString& i : items) s += "<li>" + i + (break_after_items ? "<br>" : "") + "</li>";
    return s + "</" + tag + ">";
}

QString h3(const QString& t) { return "<h3>" + t + "</h3>"; }

QString zh_half() {
    const QStringList game = {
        QString::fromUtf8("環境 -> 畫面 -> 畫面設定: 視窗化"),
        QString::fromUtf8("環境 -> 畫面 -> 畫面大小: 1280x720"),
        QString::fromUtf8("功能 -> 介面 -> UI大小: 普通"),
        QString::fromUtf8("功能 -> 介面 -> 於畫面顯示操作鍵: 關閉"),
        QString::fromUtf8("功能 -> 便利 -> 進入據點時, 自動開啟功能性 NPC 目錄: 開啟"),
        QString::fromUtf8("戰鬥 -> 自動獲得 -> 顯示獲得道具效果: 關閉"),
        QString::fromUtf8("激戰之地1 的地圖的 \"收藏\" :<br>") + pic("data/images/map_bookmark_setting_ch.png"),
        QString::fromUtf8("激戰之地2 的地圖的 \"收藏\" :<br>") + pic("data/images/BF2_map_bookmark_setting_ch.png"),
        QString::fromUtf8("激戰之地3 的地圖的 \"收藏\" :<br>") + pic("data/images/BF3_map_bookmark_setting_ch.png"),
        QString::fromUtf8("激戰之地4 的地圖的 \"收藏\" :<br>") + pic("data/images/BF4_map_bookmark_setting_ch.png"),
        QString::fromUtf8("激戰之地5 的地圖的 \"收藏\" :<br>") + pic("data/images/BF5_map_bookmark_setting_ch.png"),
        QString::fromUtf8("聖所 Lv90 的地圖的 \"收藏\" :<br>") +
            pic("data/images/EPIC_HS_90_map_bookmark_setting_ch.png"),
        QString::fromUtf8("請到藥水店設定 \"一鍵購買\", 之後補品過低會自動回補 一鍵購買 (請確保設定的數值要 遠大於 "
                          "程式內設定的值, 免得一直無限觸發回補機制)"),
        QString::fromUtf8("設定完成後, 如果有開啟血量偵測, 血量辨識的區塊應該會剛好框住整個血條, 如果沒有代表設定有誤 "
                          ":<br>") +
            pic("data/images/hp_setting.png"),
    };
    const QStringList app = {
        QString::fromUtf8("據點返回卷軸, 瞬間移動卷軸: 此兩個消耗品一定要設定在遊戲內的快捷鍵(1~8)。遊戲內快捷鍵設定完成"
                          "後, 請到本軟體首頁 選擇對應的數字快捷鍵設定, 之後才能正確的偵測該卷軸的數量, 以及逃脫時才能點擊"
                          "正確的數字快捷鍵。"),
        QString::fromUtf8("藍水, 白水: 如果沒有需求 不用設定。如果也要偵測數量, 自動回補, 請按照據點返回卷軸設定即可。"),
    };
    const QStringList zuve = {
        QString::fromUtf8("請先開啟遊戲, 並把人物移動到激戰之地的地圖內 (需花費 25000 或 35000)"),
        QString::fromUtf8("雷達 \"更新時間\" 請設定為 3 秒"),
        QString::fromUtf8("雷達設定: <br>") + pic("data/images/radar_setting_ch.png"),
        QString::fromUtf8("按下 Start 開始尋王"),
    };
    const QStringList farm = {
        QString::fromUtf8("如果沒勾選 \"原地開始\", 會先偵測人物有沒有在激戰地圖中, 沒有的話會先按回城卷軸, 再去商店一鍵補水, "
                          "再前往激戰掛機點。"),
        QString::fromUtf8("如果有勾選 \"原地開始\", 則會當作你已經在掛機地點, 不會額外花錢前往激戰。此選項不會影響後續的自動"
                          "回補, 只是讓你剛開始掛機時可以省下 5800 元飛哨站。"),
        QString::fromUtf8("按下 Start 開始自動掛機"),
    };
    const QString same = QString::fromUtf8(
        "請確認你有按照上面的設定, 把激戰地圖的收藏設定好, 如果有正常設定好, 激戰1 2 3的收藏會跟教學內的截圖一模一樣");
    QString s;
    s += h3(QString::fromUtf8("使用限制")) +
         list("ul", {QString::fromUtf8("本軟體的 Linux 版需要 X11 桌面 (X 伺服器需提供 XTest 擴充功能), "
                                       "遊戲視窗也必須在同一個 X11 桌面上")}) +
         "<br>";
    s += h3(QString::fromUtf8("使用方式")) +
         list("ul", {QString::fromUtf8("按下 Start 後, 如果偵測到遊戲視窗不是在最上層, 就會自動停止掛機"),
                     QString::fromUtf8("遊戲內設定 (必須按照以下設定, 否則可能會無法成功辨識) :<br>") + list("ol", game),
                     QString::fromUtf8("本軟體設定頁面 (必須按照以下設定, 否則無法正確使用快捷鍵) :<br>") + list("ol", app),
                     QString::fromUtf8("激戰之地自動尋王 :<br>") + list("ol", zuve),
                     QString::fromUtf8("激戰之地自動掛機 :<br>") + list("ol", farm)}) +
         "<br>";
    s += h3(QString::fromUtf8("常見問題")) +
         list("ol", {QString::fromUtf8("自動補血 請至少設定在 82% 以上, 以免偵測血量過低時, 一直使用卷軸, 或是順移, 導致一下子"
                                       "卷軸或錢就消耗殆盡"),
                     QString::fromUtf8("激戰掛機時, 外掛沒有按照我設定的掛機點位走, 感覺在亂點, 亂走:<br>") +
                         list("ul", {same}, false),
                     QString::fromUtf8("激戰掛機時, 常常出現 \"超過 10 分鐘都沒成功 尋王 或 掛機\":<br>") +
                         list("ul", {same}, false)}) +
         "<br><br>";
    return s;
}

QString en_half() {
    const QStringList game = {
        "Environment -> Graphics -> Display Settings: Windowed",
        "Environment -> Graphics -> Display Size: 1280x720",
        "Functions -> Interface -> UI Size: Normal",
        "Functions -> Interface -> Show control keys on screen: Off",
        "Functions -> Convenience -> Auto-Open functional NPC list after entering a base: On",
        "Combat -> Auto-obtain -> Show item obtainment animation: Off",
        "The bookmark in BF1 map :<br>" + pic("data/images/map_bookmark_setting_en.png"),
        "The bookmark in BF2 map :<br>" + pic("data/images/BF2_map_bookmark_setting_en.png"),
        "The bookmark in BF3 map :<br>" + pic("data/images/BF3_map_bookmark_setting_en.png"),
        "The bookmark in BF4 map :<br>" + pic("data/images/BF4_map_bookmark_setting_en.png"),
        "The bookmark in BF5 map :<br>" + pic("data/images/BF5_map_bookmark_setting_en.png"),
        "The bookmark in EPIC HS Lv90 map :<br>" + pic("data/images/EPIC_HS_90_map_bookmark_setting_en.png"),
        "Please go to sundries to set 'Purchase ALL'. After that, supplies will automatically restock when they're "
        "running low.  (Make sure the set value is higher than the value set within the app to avoid constantly "
        "triggering the return base mechanism.)",
        "After the setup is complete, if health detection is enabled, the health recognition area should perfectly "
        "frame the entire health bar. If not, it means there is an error in the setup. :<br>" +
            pic("data/images/hp_setting.png"),
    };
    const QStringList app = {
        "Base Return Scroll and Teleport Scroll: These two consumables must be set to in-game shortcuts (1-8). After "
        "setting the in-game shortcuts, go to the software homepage and select the corresponding numeric shortcut. "
        "This allows the software to correctly detect the number of scrolls and to click the correct numeric "
        "shortcut during escape.",
        "Blue Water, White Water: If there is no need, no setting is required. If you also need to detect the "
        "quantity and automatically replenish it, please follow the same settings as for the Base Return Scroll.",
    };
    const QStringList zuve = {
        "Please start the game first and move your character to the BF map (cost 25000 or 35000).",
        "Radar setting(hot key: U) -> Update Interval: 3 s",
        "Radar setting: <br>" + pic("data/images/radar_setting_en.png"),
        "Press \"Start\"",
    };
    const QStringList farm = {
        "Please start the game first and move your character to the BF map (cost 25000 or 35000).",
        "If \"Directly\" is not checked, $5800 will automatically be spent to fly to the nearest post and then walk "
        "to the location. If it is checked, it will assume you are already at the location, so no $5800 will be "
        "spent to fly to the outpost (saving money). This option will not affect subsequent automatic "
        "replenishment; it simply allows you to save $5800 when you first start.",
        "Press \"Start\"",
    };
    QString s = "<h1>English</h1><br><br>";
    s += h3("OS Support") +
         list("ul", {"This Linux build needs an X11 desktop (the X server must offer the XTest extension), with the "
                     "game window on the same X11 desktop"}) +
         "<br>";
    s += h3("User Guide") +
         list("ul", {"After pressing Start, if the game window is detected not to be on top, the app will stop",
                     "In-game settings (must follow the settings below, otherwise it may not be successfully "
                     "recognized) :<br>" +
                         list("ol", game),
                     "Software Setting Page (Must follow the settings below to use the shortcuts correctly) :<br>" +
                         list("ol", app),
                     "Zuve searching in BF :<br>" + list("ol", zuve), "BF Auto-Farming :<br>" + list("ol", farm)}) +
         "<br>";
    s += h3("Note") +
         list("ul",
              {"Auto-healing: Please set it to at least 82% to avoid continuous use of scrolls or teleportation when "
               "low health is detected, which can quickly deplete your scrolls or money."},
              false) +
         "<br>";
    return s;
}

}  // namespace

QString html() { return zh_half() + en_half(); }

QString style_sheet() {
    return "QTextEdit { color: rgb(200, 200, 200); background-color: rgb(30, 34, 42); border: 2px solid rgb(50, 50, "
           "50); border-radius: 10px; padding-left: 20px; padding-top: 20px; padding-bottom: 20px; padding-right: "
           "20px; }\n"
           "QScrollBar:vertical { border: none; background: transparent; width: 8px; }\n"
           "QScrollBar::handle:vertical {background-color: rgb(200, 200, 200); min-height: 30px; border-radius:4px; "
           "width: 8px;}\n"
           "QScrollBar::add-line:vertical {border: none; height: 0px;}\n"
           "QScrollBar::sub-line:vertical {border: none; height: 0px;}\n"
           "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical {background:transparent; border-radius:4px;}\n"
           "QScrollBar:horizontal {border: none; background: transparent; height: 8px;}\n"
           "QScrollBar::handle:horizontal {background-color: rgb(200, 200, 200); min-width: 30px; "
           "border-radius:4px; height: 8px;}\n"
           "QScrollBar::add-line:horizontal {border: none; width: 0px;}\n"
           "QScrollBar::sub-line:horizontal {border: none; width: 0px;}\n"
           "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal {background:transparent; "
           "border-radius:4px;}";
}

}  // namespace guide_document
