// The few catalogue texts the gallery needs, standing in for the catalogue.
import type { Params } from "../../src/lib/ui/texts";

const TEXTS: Record<string, string> = {
  "ds.cancel": "Отмена",
  "ds.close": "Закрыть",
  "ds.closeToast": "Закрыть уведомление",
  "ds.digit": "Цифра {i} из {n}",
  "ds.showPass": "Показать пароль",
  "ds.hidePass": "Скрыть пароль",
  "login.code": "Код подтверждения",
  "nav.home": "Главная",
  "nav.account": "Аккаунт",
  "nav.settings": "Настройки",
  "nav.accountOf": "Аккаунт {nick}",
  "title.minimize": "Свернуть",
  "title.maximize": "Развернуть",
  "title.restore": "Восстановить",
  "title.close": "Закрыть",
  "title.support": "Поддержка",
};

export function galleryTexts(key: string, params?: Params): string {
  let text = TEXTS[key] ?? key;
  for (const [name, value] of Object.entries(params ?? {})) text = text.split(`{${name}}`).join(String(value));
  return text;
}
