// The view 친구 until its screens arrive: the shell's frame with an honest empty state.
import { Users } from "lucide-react";
import { EmptyState } from "../foundation/controls";

export function FriendsView() {
  return (
    <EmptyState icon={<Users size={28} />} title="친구 목록을 준비하고 있습니다">
      친구 코드와 LAN 월드 초대는 다음 업데이트에서 이곳에 표시됩니다.
    </EmptyState>
  );
}
